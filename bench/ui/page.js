// Runs inside the page (added before the app's own script): records when the
// scan's answer arrived, when the rows were first painted and when their new
// names were, times filter clicks, logs scroll events and get_thumbnail
// starts, and the time of every frame, so the longest frame of a span can be told.
(() => {
  const bench = { answered: [], painted: [], named: [], scanMs: [], scrolls: [], thumbStarts: [], frames: [] };
  window.__bench = bench;

  const frame = (now) => {
    bench.frames.push(now);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);

  /** The longest time between two frames painted from `from` to `to` (ms since the page's start). */
  bench.longestFrame = (from, to) => {
    let longest = 0;
    let previous = null;
    for (const t of bench.frames) {
      if (t < from) {
        previous = t;
        continue;
      }
      if (t > to) break;
      if (previous !== null) longest = Math.max(longest, t - previous);
      previous = t;
    }
    return longest;
  };

  const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

  const original = window.fetch;
  window.fetch = async (input, init) => {
    const url = String(input);
    if (url.includes('/ipc/get_thumbnail')) bench.thumbStarts.push(performance.now());
    if (!url.includes('/ipc/scan_files')) return original(input, init);
    const sent = performance.now();
    const response = await original(input, init);
    // The page gets the answer itself; a copy of the body, read here, tells when it has come.
    // (Building a new answer from the text would cost the page's thread tens of ms.)
    await response.clone().arrayBuffer();
    const answered = performance.now();
    performance.mark(`bench-scan-answered-${bench.answered.length}`);
    bench.scanMs.push(answered - sent);
    bench.answered.push(answered);
    // Rows come first; a long list's new names follow, planned in slices.
    const watchFor = (found, then) => {
      const until = performance.now() + 10_000;
      const watch = () => {
        if (found()) nextPaint().then(then);
        else if (performance.now() < until) requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    };
    watchFor(
      () => document.querySelector('[role=row][data-path]'),
      () => {
        performance.mark(`bench-scan-painted-${bench.painted.length}`);
        bench.painted.push(performance.now());
      },
    );
    watchFor(
      () => {
        const name = document.querySelector('[role=row][data-path] [data-col=new-name]');
        return name && name.textContent !== '…';
      },
      () => {
        performance.mark(`bench-scan-named-${bench.named.length}`);
        bench.named.push(performance.now());
      },
    );
    return response;
  };

  document.addEventListener('scroll', () => bench.scrolls.push(performance.now()), true);

  /** Clicks each filter button `rounds` times; ms from the click to the next painted frame. */
  bench.filterRounds = async (rounds) => {
    const button = (text) =>
      [...document.querySelectorAll('[data-testid=filter-bar] button')].find((b) => b.textContent === text);
    const times = {};
    let n = 0;
    for (let round = 0; round < rounds; round++) {
      for (const label of ['视频', '图片', '全部', '仅显示已选', '显示全部']) {
        await nextPaint();
        performance.mark(`bench-filter-start-${n}`);
        const start = performance.now();
        button(label).click();
        await nextPaint();
        performance.mark(`bench-filter-end-${n}`);
        (times[label] ??= []).push(performance.now() - start);
        n += 1;
      }
    }
    return times;
  };

  /** get_thumbnail calls started less than 150 ms after a scroll event. */
  bench.startsWhileMoving = () =>
    bench.thumbStarts.filter((t) => {
      const last = bench.scrolls.filter((s) => s <= t).at(-1);
      return last !== undefined && t - last < 150;
    }).length;
})();
