/// <reference types="vitest/config" />
import { createServer, defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

/**
 * Writes the page's first render (before any answer from the backend) into
 * the built index.html, so the window paints the interface while the script
 * is still loading; the script then takes over that markup.
 */
function prerenderPage(): Plugin {
  return {
    name: 'tidelark-prerender',
    apply: 'build',
    async transformIndexHtml(html) {
      const server = await createServer({
        configFile: false,
        root: import.meta.dirname,
        logLevel: 'error',
        server: { middlewareMode: true, watch: null },
        appType: 'custom',
      });
      try {
        const { prerender } = (await server.ssrLoadModule('/src/prerender.tsx')) as { prerender: () => string };
        const root = '<div id="root"></div>';
        if (!html.includes(root)) throw new Error('index.html has no empty root to fill');
        // Inert until the script takes over: a click on the bare markup would do nothing.
        return html.replace(root, `<div id="root" inert>${prerender()}</div>`);
      } finally {
        await server.close();
      }
    },
  };
}

// The built files are embedded into the executable, served from the app's own
// scheme: relative asset URLs keep them origin-independent.
export default defineConfig({
  plugins: [react(), tailwindcss(), prerenderPage()],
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
