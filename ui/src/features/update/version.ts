// Dotted version numbers; a part that is not a plain decimal number counts as 0.

function part(text: string | undefined): string {
  if (text === undefined || !/^\d+$/.test(text)) return '0';
  return text.replace(/^0+(?=\d)/, '');
}

/** Compares decimal digit strings without leading zeros, exactly, at any length. */
function compareDigits(a: string, b: string): number {
  if (a.length !== b.length) return a.length - b.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Whether candidate is a newer version than current. */
export function isNewer(current: string, candidate: string): boolean {
  const a = current.split('.');
  const b = candidate.split('.');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const c = compareDigits(part(b[i]), part(a[i]));
    if (c !== 0) return c > 0;
  }
  return false;
}
