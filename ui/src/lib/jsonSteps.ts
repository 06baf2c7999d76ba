// The JSON text of a large call body, written a slice at a time: the
// arguments of a batch of 100,000 files are megabytes of text, and writing
// them in one go held the page's thread for over a hundred milliseconds.

/** Arrays longer than this are written one slice of this many entries per step. */
export const SLICE = 2000;

type Plain = Record<string, unknown>;

function isPlainObject(value: unknown): value is Plain {
  return (
    value !== null &&
    typeof value === 'object' &&
    !Array.isArray(value) &&
    typeof (value as { toJSON?: unknown }).toJSON !== 'function'
  );
}

/** True when `value` holds, in itself or in its objects' members, an array longer than a slice. */
export function hasLargeArray(value: unknown): boolean {
  if (Array.isArray(value)) return value.length > SLICE;
  if (!isPlainObject(value)) return false;
  return Object.values(value).some(hasLargeArray);
}

/**
 * Writes `value` as JSON.stringify would, in parts, yielding after each
 * slice of a large array. Objects are walked member by member; small arrays
 * and everything else are written whole by JSON.stringify.
 */
export function* jsonInSteps(value: unknown, write: (text: string) => void): Generator<void, void, void> {
  if (Array.isArray(value) && value.length > SLICE) {
    for (let at = 0; at < value.length; at += SLICE) {
      const text = JSON.stringify(value.slice(at, at + SLICE));
      // The slice's own brackets come off: the parts make one array.
      write((at === 0 ? '[' : ',') + text.slice(1, -1));
      yield;
    }
    write(']');
    return;
  }
  if (isPlainObject(value)) {
    let first = true;
    write('{');
    for (const [key, member] of Object.entries(value)) {
      // Left out as JSON.stringify leaves them out.
      if (member === undefined || typeof member === 'function' || typeof member === 'symbol') continue;
      write((first ? '' : ',') + JSON.stringify(key) + ':');
      first = false;
      yield* jsonInSteps(member, write);
    }
    write('}');
    return;
  }
  write(JSON.stringify(value));
}
