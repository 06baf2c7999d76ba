import { defineConfig } from 'vitest/config';

// The planners of the interface against the backend's port of them, through
// the real tidelark-cli (TIDELARK_CLI); registered with CTest on its own.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['src/**/*.differential.ts'],
  },
});
