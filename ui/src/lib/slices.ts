/**
 * Runs a stepwise job in slices of about `budgetMs` each, one slice per task,
 * so the page can paint and answer input between them. Calls `done` with the
 * job's value, unless cancelled first. Answers the cancel function.
 */
export function runInSlices<T>(steps: Generator<void, T, void>, done: (value: T) => void, budgetMs = 8): () => void {
  // A message task is not clamped to 4 ms as a nested setTimeout is.
  const channel = new MessageChannel();
  let cancelled = false;
  channel.port1.onmessage = () => {
    if (cancelled) return;
    const until = performance.now() + budgetMs;
    for (;;) {
      const step = steps.next();
      if (step.done) {
        channel.port1.close();
        done(step.value);
        return;
      }
      if (performance.now() >= until) break;
    }
    channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  return () => {
    cancelled = true;
    channel.port1.close();
  };
}

/** runInSlices as a promise of the job's value. */
export function inSlices<T>(steps: Generator<void, T, void>, budgetMs?: number): Promise<T> {
  return new Promise((resolve) => runInSlices(steps, resolve, budgetMs));
}

/** Runs a stepwise job to its end at once. */
export function finish<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** Resolves in a task of its own, so that what follows does not lengthen the task that awaited it. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
