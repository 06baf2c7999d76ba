const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/**
 * "0 B", "1023 B", "1.3 KB", "5.0 GB"; from 1024 GB on the unit is TB, so a
 * large disk never reads as an endless count of GB.
 */
export function sizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  // Integer comparison instead of log(size)/log(1024): the float quotient can
  // land a hair under a whole power and pick the smaller unit.
  let unit = 0;
  let scale = 1;
  while (unit < UNITS.length - 1 && bytes >= scale * 1024) {
    scale *= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(bytes)} B`;
  // toFixed picks the larger neighbour on an exact half, as 1280 -> 1.3 KB wants.
  return `${(bytes / scale).toFixed(1)} ${UNITS[unit]}`;
}
