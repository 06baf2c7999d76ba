/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_PUBLIC_UPDATE_BASE?: string;
  readonly VITE_LOCAL_UPDATE_BASE?: string;
  readonly VITE_SELF_UPDATE?: string;
  readonly VITE_LICENSE?: string;
  readonly VITE_SOURCE_URL?: string;
}
