// In-page code (sent as text) shared by the Chromium and the window benchmarks:
// a fling down the file list, a screenful a frame for 200 frames, then a jump
// to its end. Needs page.js's frame log (window.__bench.longestFrame).
export interface ScrollFigures {
  /** ms from the jump until the end of the list is painted */
  ms: number;
  /** the longest frame after the jump */
  longest: number;
  /** the longest frame of the fling */
  flingLongest: number;
}

export const SCROLL_TO_END = `(async () => {
    const table = document.querySelector('[data-testid=file-table]');
    const rows = () => [...document.querySelectorAll('[role=row][data-path]')];
    const paint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    table.scrollTop = 0;
    await paint();
    // A fling: a screenful a frame down the first 200 screens.
    const flingFrom = performance.now();
    for (let step = 0; step < 200; step++) {
      table.scrollTop += table.clientHeight;
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    await paint();
    const flingLongest = window.__bench.longestFrame(flingFrom, performance.now());
    const from = performance.now();
    table.scrollTop = table.scrollHeight;
    const last = () => {
      const shown = rows();
      return shown.length > 0 && table.scrollTop + table.clientHeight >= table.scrollHeight - 2;
    };
    while (!last()) await new Promise((resolve) => requestAnimationFrame(resolve));
    await paint();
    const ms = performance.now() - from;
    return { ms, longest: window.__bench.longestFrame(from, performance.now()), flingLongest };
  })()`;
