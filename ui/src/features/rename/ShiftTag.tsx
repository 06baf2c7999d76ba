import type { PlanEntry } from '../../lib/types';
import { shiftText } from './timeShifts';

/** Says that a clock correction moved the time a planned name came from; nothing otherwise. */
export function ShiftTag({ entry, short = false }: { entry: PlanEntry | undefined; short?: boolean }) {
  // short: a "±" whose tooltip tells the correction, for narrow cells.
  const shift = entry?.time_shift;
  if (!shift) return null;
  const title = `拍摄时间已校正 ${shiftText(shift)}`;
  return (
    <span title={title} aria-label={title} data-shift={shift} className="text-[10px] font-bold text-sky-600">
      {short ? '±' : shiftText(shift)}
    </span>
  );
}
