import { useSyncExternalStore } from 'react';

export const SCROLL_SETTLE_MS = 150;

/**
 * The "list is scrolling" flag: on with every scroll event, off once no event
 * came for 150 ms. Cells subscribe to it directly, so flipping it re-renders
 * only them, not the table.
 */
export class ScrollFlag {
  private on = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private listeners = new Set<() => void>();

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly get = (): boolean => this.on;

  readonly scrolled = (): void => {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.set(false);
    }, SCROLL_SETTLE_MS);
    this.set(true);
  };

  dispose(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private set(value: boolean): void {
    if (this.on === value) return;
    this.on = value;
    for (const listener of this.listeners) listener();
  }
}

export function useScrollFlag(flag: ScrollFlag): boolean {
  return useSyncExternalStore(flag.subscribe, flag.get, flag.get);
}
