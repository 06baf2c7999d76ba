import { defineConfig } from 'vitest/config';

// Each file starts its own servers, browsers or X displays; on two cores they
// run one file at a time.
export default defineConfig({
  test: {
    include: ['*.test.ts'],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
