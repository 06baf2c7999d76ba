// What each row's cell learned, kept outside the cell: the virtual list
// unmounts rows scrolled away, and coming back must neither wait for the
// observer again nor ask the backend twice.

export class ThumbnailMemory {
  private seenPaths = new Set<string>();
  private addresses = new Map<string, string>();

  isSeen(path: string): boolean {
    return this.seenPaths.has(path);
  }

  markSeen(path: string): void {
    this.seenPaths.add(path);
  }

  /** The image address, '' when none can be shown, undefined when not asked yet. */
  address(path: string): string | undefined {
    return this.addresses.get(path);
  }

  setAddress(path: string, address: string): void {
    this.addresses.set(path, address);
  }

  clear(): void {
    this.seenPaths = new Set();
    this.addresses = new Map();
  }
}
