import { Clock } from 'lucide-react';
import { useMemo, useState } from 'react';
import { Button } from '../../components/Button';
import type { FileInfo, TimeShift } from '../../lib/types';
import { setShifts } from './timeShiftStore';
import { camerasOf, offsetSeconds, shiftForTrueTime, shiftText, withShift, type OffsetParts } from './timeShifts';

const ALL = '';
const cameraLabel = (camera: string | null) => camera ?? '全部文件';

/**
 * The rename tab's clock correction: an offset for one camera of the folder
 * or for every file, or the true time of one photo, from which its camera's
 * offset follows. Only names change; nothing is written into the files.
 */
export function TimeShiftControl({
  folder,
  files,
  selection,
  shifts,
}: {
  folder: string;
  files: readonly FileInfo[];
  selection: ReadonlySet<string>;
  shifts: readonly TimeShift[];
}) {
  const [open, setOpen] = useState(false);
  const [camera, setCamera] = useState(ALL);
  const [how, setHow] = useState<'offset' | 'true'>('offset');
  const [parts, setParts] = useState<OffsetParts>({ sign: 1, days: 0, hours: 0, minutes: 0, seconds: 0 });
  const [photo, setPhoto] = useState('');
  const [trueTime, setTrueTime] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const cameras = useMemo(() => camerasOf(files), [files]);
  // Photos whose true time can be set: ticked ones with a capture time.
  const photos = useMemo(() => files.filter((f) => f.date_taken && selection.has(f.path)), [files, selection]);
  const chosenPhoto = photos.find((f) => f.path === photo) ?? photos[0];

  const apply = () => {
    if (how === 'offset') {
      setShifts(folder, withShift(shifts, camera === ALL ? null : camera, offsetSeconds(parts)));
    } else {
      const shift = chosenPhoto ? shiftForTrueTime(shifts, chosenPhoto, trueTime) : null;
      if (!shift) {
        setProblem('请填写 YYYY-MM-DD HH:MM:SS 形式的时间');
        return;
      }
      setShifts(folder, withShift(shifts, shift.camera, shift.seconds));
    }
    setProblem(null);
  };
  const number = (key: 'days' | 'hours' | 'minutes' | 'seconds', label: string, max: number) => (
    <label className="flex items-center gap-1">
      <input
        type="number"
        min={0}
        max={max}
        aria-label={label}
        value={parts[key]}
        onChange={(e) => setParts({ ...parts, [key]: Number(e.target.value) })}
        className="h-7 w-14 rounded border border-input bg-background px-1 text-sm"
      />
      {label}
    </label>
  );

  return (
    <div className="relative">
      <Button
        variant={shifts.length > 0 ? 'default' : 'outline'}
        size="sm"
        disabled={!folder}
        onClick={() => setOpen(!open)}
        title="校正相机时钟：新文件名按校正后的拍摄时间生成，文件本身不会被修改"
      >
        <Clock className="h-4 w-4" />
        时间校正{shifts.length > 0 ? ` (${shifts.length})` : ''}
      </Button>
      {open && (
        <div
          role="group"
          aria-label="时间校正面板"
          className="absolute right-0 top-9 z-30 w-80 space-y-2 rounded-md border bg-background p-3 text-sm shadow-lg"
        >
          <div className="flex gap-3">
            <label className="flex items-center gap-1">
              <input type="radio" checked={how === 'offset'} onChange={() => setHow('offset')} />
              偏移
            </label>
            <label className="flex items-center gap-1">
              <input type="radio" checked={how === 'true'} onChange={() => setHow('true')} />
              设定一张照片的真实时间
            </label>
          </div>
          {how === 'offset' ? (
            <>
              <select
                aria-label="相机"
                value={camera}
                onChange={(e) => setCamera(e.target.value)}
                className="h-8 w-full rounded-md border border-input bg-background px-2"
              >
                <option value={ALL}>全部勾选的文件</option>
                {cameras.map((c) => (
                  <option key={c.camera} value={c.camera}>
                    {c.camera}（{c.count}）
                  </option>
                ))}
              </select>
              <div className="flex flex-wrap items-center gap-2">
                <select
                  aria-label="方向"
                  value={parts.sign}
                  onChange={(e) => setParts({ ...parts, sign: e.target.value === '-1' ? -1 : 1 })}
                  className="h-7 rounded border border-input bg-background px-1"
                >
                  <option value="1">+ 加</option>
                  <option value="-1">- 减</option>
                </select>
                {number('days', '天', 36524)}
                {number('hours', '时', 23)}
                {number('minutes', '分', 59)}
                {number('seconds', '秒', 59)}
              </div>
            </>
          ) : photos.length === 0 ? (
            <p className="text-muted-foreground">请先勾选一张有拍摄时间的照片</p>
          ) : (
            <>
              <select
                aria-label="照片"
                value={chosenPhoto?.path ?? ''}
                onChange={(e) => setPhoto(e.target.value)}
                className="h-8 w-full rounded-md border border-input bg-background px-2"
              >
                {photos.map((f) => (
                  <option key={f.path} value={f.path}>
                    {f.name}（{f.date_taken}）
                  </option>
                ))}
              </select>
              <input
                aria-label="真实时间"
                placeholder="YYYY-MM-DD HH:MM:SS"
                value={trueTime}
                onChange={(e) => setTrueTime(e.target.value)}
                className="h-8 w-full rounded-md border border-input bg-background px-2 font-mono"
              />
              <p className="text-xs text-muted-foreground">
                校正对象：{cameraLabel(chosenPhoto?.camera ?? null)}
              </p>
            </>
          )}
          {problem && <p className="text-xs text-red-600">{problem}</p>}
          <div className="flex justify-end gap-2">
            <Button size="sm" onClick={apply}>
              应用
            </Button>
          </div>
          {shifts.length > 0 && (
            <ul className="space-y-1 border-t pt-2" aria-label="已应用的校正">
              {shifts.map((shift) => (
                <li key={shift.camera ?? ALL} className="flex items-center justify-between gap-2">
                  <span className="truncate">
                    {cameraLabel(shift.camera)} <span className="font-mono">{shiftText(shift.seconds)}</span>
                  </span>
                  <Button
                    variant="ghost"
                    size="sm"
                    onClick={() => setShifts(folder, withShift(shifts, shift.camera, 0))}
                  >
                    移除
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <p className="text-xs text-muted-foreground">只改文件名，不写入文件；校正保留在本次打开的此文件夹中。</p>
        </div>
      )}
    </div>
  );
}
