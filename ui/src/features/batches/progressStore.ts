import { useSyncExternalStore } from 'react';
import { invoke } from '../../lib/invoke';
import { progressReduce, type ProgressEvent, type ProgressState } from './batches';

// One batch runs at a time; the bar is shown wherever the page puts it.
let state: ProgressState = null;
const listeners = new Set<() => void>();

function dispatch(event: ProgressEvent): void {
  const next = progressReduce(state, event);
  if (next === state) return;
  state = next;
  for (const listener of listeners) listener();
}

export function useBatchProgress(): ProgressState {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => state,
    // The page written at build time: no batch runs yet.
    () => null,
  );
}

const POLL_MS = 200;

/** Runs a batch of `total` files; a large one is polled for its progress until it ends. */
export async function withProgress<T>(kind: string, total: number, run: () => Promise<T>): Promise<T> {
  dispatch({ type: 'started', kind, total });
  if (state === null) return run();
  let running = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const poll = async () => {
    try {
      const answer = await invoke('batch_progress');
      if (running) dispatch({ type: 'polled', answer });
    } catch {
      // The bar only informs; a missed answer is not worth a message.
    }
    if (running) timer = setTimeout(() => void poll(), POLL_MS);
  };
  timer = setTimeout(() => void poll(), POLL_MS);
  try {
    return await run();
  } finally {
    running = false;
    clearTimeout(timer);
    dispatch({ type: 'ended' });
  }
}
