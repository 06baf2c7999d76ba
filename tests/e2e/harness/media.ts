// Small media made on the spot.
import { execFileSync } from 'node:child_process';

/** A real JPEG of `width` x `height` pixels, made by ImageMagick. */
export function tinyJpeg(width = 8, height = 6, color = 'red'): Buffer {
  return execFileSync('convert', ['-size', `${width}x${height}`, `xc:${color}`, 'jpeg:-']);
}
