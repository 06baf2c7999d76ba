import clsx from 'clsx';

const BADGES: Record<string, { letter: string; className: string; title: string }> = {
  original: { letter: 'E', className: 'bg-yellow-100 text-yellow-700', title: 'EXIF 原始拍摄时间' },
  digitized: { letter: 'D', className: 'bg-amber-100 text-amber-700', title: 'EXIF 数字化时间' },
  media: { letter: 'M', className: 'bg-orange-100 text-orange-700', title: 'Apple 媒体创建时间' },
  mvhd: { letter: 'M', className: 'bg-indigo-100 text-indigo-700', title: 'QuickTime 创建时间' },
  '3gp': { letter: 'G', className: 'bg-teal-100 text-teal-700', title: '3GP 本地时间' },
};

/** Tooltip that explains every badge. */
export const SOURCE_LEGEND =
  '拍摄时间的来源：\n' +
  Object.values(BADGES)
    .map((badge) => `${badge.letter} ${badge.title}`)
    .join('\n');

/** The 16 px letter that tells where a capture time came from; nothing for other sources. */
export function SourceBadge({ source }: { source: string | null }) {
  const badge = source ? BADGES[source] : undefined;
  if (!badge) return null;
  return (
    <span
      title={badge.title}
      aria-label={badge.title}
      role="img"
      data-badge={source}
      className={clsx(
        'inline-flex h-4 w-4 shrink-0 items-center justify-center rounded-sm text-[10px] leading-none font-bold',
        badge.className,
      )}
    >
      {badge.letter}
    </span>
  );
}
