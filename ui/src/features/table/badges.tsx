import clsx from 'clsx';
import { companionBadges, membersOf, nameOf, type CompanionBadge } from '../../lib/companions';
import type { FileInfo } from '../../lib/types';

// The two "M" badges differ in shape as well as colour: QuickTime's is outlined.
export const SOURCE_BADGES: Record<string, { letter: string; className: string; title: string }> = {
  original: { letter: 'E', className: 'bg-yellow-100 text-yellow-700', title: 'EXIF 原始拍摄时间' },
  digitized: { letter: 'D', className: 'bg-amber-100 text-amber-700', title: 'EXIF 数字化时间' },
  datetime: { letter: 'T', className: 'bg-stone-100 text-stone-700', title: 'EXIF 文件时间（DateTime）' },
  media: { letter: 'M', className: 'bg-orange-100 text-orange-700', title: 'Apple 媒体创建时间' },
  mvhd: { letter: 'M', className: 'bg-white text-indigo-700 ring-1 ring-inset ring-indigo-500', title: 'QuickTime 创建时间' },
  '3gp': { letter: 'G', className: 'bg-teal-100 text-teal-700', title: '3GP 本地时间' },
  sidecar: { letter: 'J', className: 'bg-lime-100 text-lime-700', title: '导出附带的 JSON 文件中的拍摄时间' },
};

/** The 16 px letter that tells where a capture time came from; nothing for other sources. */
export function SourceBadge({ source }: { source: string | null }) {
  const badge = source ? SOURCE_BADGES[source] : undefined;
  if (!badge || !source) return null;
  return <LetterBadge source={source} />;
}

export function LetterBadge({ source }: { source: string }) {
  const badge = SOURCE_BADGES[source];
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

export const COMPANION_STYLES: Record<CompanionBadge, { className: string; title: string }> = {
  RAW: { className: 'bg-sky-100 text-sky-700', title: 'RAW 文件' },
  XMP: { className: 'bg-slate-100 text-slate-600', title: 'XMP 附属文件' },
  AAE: { className: 'bg-slate-100 text-slate-600', title: 'AAE 编辑记录' },
  THM: { className: 'bg-slate-100 text-slate-600', title: 'THM 缩略图' },
  JSON: { className: 'bg-slate-100 text-slate-600', title: '导出附带的 JSON 文件' },
  实况: { className: 'bg-rose-100 text-rose-700', title: '实况照片的视频' },
};

/** Small tags after a main's name: what goes along with it. Nothing for a file without companions. */
export function CompanionBadges({ file }: { file: FileInfo }) {
  const badges = companionBadges(file);
  if (badges.length === 0) return null;
  const names = membersOf(file).map(nameOf).join('\n');
  return (
    <span className="flex shrink-0 items-center gap-0.5" title={`随之处理的附属文件：\n${names}`} data-testid="companions">
      {badges.map((badge) => (
        <CompanionChip key={badge} badge={badge} />
      ))}
    </span>
  );
}

export function CompanionChip({ badge }: { badge: CompanionBadge }) {
  return (
    <span
      data-badge={badge}
      aria-label={COMPANION_STYLES[badge].title}
      className={clsx(
        'inline-flex h-4 shrink-0 items-center rounded-sm px-1 text-[10px] leading-none font-bold',
        COMPANION_STYLES[badge].className,
      )}
    >
      {badge}
    </span>
  );
}
