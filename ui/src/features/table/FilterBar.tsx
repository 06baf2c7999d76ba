import clsx from 'clsx';
import { countText, type ListCounts } from '../../lib/companions';
import type { TypeFilter } from './fileFilters';

const TYPES: { value: TypeFilter; label: string }[] = [
  { value: 'all', label: '全部' },
  { value: 'image', label: '图片' },
  { value: 'video', label: '视频' },
];

export function FilterBar({
  typeFilter,
  onlySelected,
  counts,
  tickedVisibleCount,
  onTypeFilter,
  onOnlySelected,
}: {
  typeFilter: TypeFilter;
  onlySelected: boolean;
  /** Of the visible rows. */
  counts: ListCounts;
  tickedVisibleCount: number;
  onTypeFilter: (filter: TypeFilter) => void;
  onOnlySelected: (on: boolean) => void;
}) {
  const chip = (active: boolean) =>
    clsx(
      'h-7 cursor-pointer rounded-md px-2.5 text-xs font-medium transition-colors',
      active ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent hover:text-accent-foreground',
    );
  return (
    <div className="flex h-10 shrink-0 items-center gap-1 border-t px-3 text-xs" data-testid="filter-bar">
      <span className="mr-1 text-muted-foreground">筛选:</span>
      <button
        type="button"
        aria-pressed={onlySelected}
        className={chip(onlySelected)}
        onClick={() => onOnlySelected(!onlySelected)}
      >
        {onlySelected ? '显示全部' : '仅显示已选'}
      </button>
      <span className="mx-1 h-4 border-l" />
      {TYPES.map((type) => (
        <button
          key={type.value}
          type="button"
          aria-pressed={typeFilter === type.value}
          className={chip(typeFilter === type.value)}
          onClick={() => onTypeFilter(type.value)}
        >
          {type.label}
        </button>
      ))}
      <span className="ml-auto text-muted-foreground" data-testid="filter-summary">
        {countText(counts)}，已选 {tickedVisibleCount} {counts.withCompanions > 0 ? '组' : '个'}
      </span>
    </div>
  );
}
