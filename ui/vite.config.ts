/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The built files are embedded into the executable, served from the app's own
// scheme: relative asset URLs keep them origin-independent.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
  },
  server: {
    // The file kinds are read from the backend's list of media kinds.
    fs: { allow: ['.', '../src/utils/media_kinds.json'] },
    // The dev server of the backend (tidelark-devserver) answers /ipc.
    proxy: process.env.TIDELARK_DEVSERVER
      ? { '/ipc': { target: process.env.TIDELARK_DEVSERVER, changeOrigin: false } }
      : undefined,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
