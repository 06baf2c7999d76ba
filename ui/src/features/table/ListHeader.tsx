import { Loader2 } from 'lucide-react';
import type { ListCounts } from '../../lib/companions';
import { Legend } from './Legend';

/** The line above the table: how many files, whether a scan runs, how large the plan is, and a legend. */
export function ListHeader({
  counts,
  loading,
  previewCount,
  tab,
}: {
  /** Of the visible rows. */
  counts: ListCounts;
  loading: boolean;
  previewCount: number;
  tab: string;
}) {
  return (
    <div className="flex h-9 shrink-0 items-center justify-between gap-2 px-3 text-sm" data-testid="list-header">
      <span className="flex items-center gap-2 font-medium" data-testid="list-title">
        文件列表 ({counts.withCompanions > 0 ? `${counts.files} 个文件，${counts.groups} 组` : counts.groups})
        {loading && (
          <span className="flex items-center gap-1 text-xs font-normal text-muted-foreground" data-testid="loading">
            <Loader2 className="h-3.5 w-3.5 animate-spin" />
            加载中...
          </span>
        )}
      </span>
      <span className="flex items-center gap-2">
        {previewCount > 0 && (
          <span className="text-xs text-muted-foreground" data-testid="preview-count">
            已预览 {previewCount} 项
          </span>
        )}
        <Legend tab={tab} />
      </span>
    </div>
  );
}
