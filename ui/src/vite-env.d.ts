/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_PUBLIC_UPDATE_BASE?: string;
  readonly VITE_LOCAL_UPDATE_BASE?: string;
}
