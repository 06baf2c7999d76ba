import { FolderOpen } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from '../../components/Button';
import type { UpdateInfo } from '../../lib/types';

let folded = false;

/** Whether the folder panel is folded away; remembered for the life of the page. */
export const panelFolded = {
  get: (): boolean => folded,
  set: (value: boolean): boolean => (folded = value),
};

export function LeftPanel({
  onPick,
  panel,
  updateInfo,
  onUpdate,
}: {
  onPick: () => void;
  panel: ReactNode;
  updateInfo: UpdateInfo | null;
  onUpdate: () => void;
}) {
  return (
    <>
      <div className="shrink-0 p-3 pb-0">
        <Button variant="outline" className="w-full" onClick={onPick}>
          <FolderOpen className="h-4 w-4" />
          选择文件夹
        </Button>
      </div>
      {panel}
      {updateInfo && (
        <div className="shrink-0 border-t p-3">
          <Button
            className="w-full bg-red-500 text-white hover:bg-red-600"
            title="发现新版本，点击查看详情"
            onClick={onUpdate}
          >
            <span className="relative flex h-2 w-2">
              <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-white opacity-75" />
              <span className="relative inline-flex h-2 w-2 rounded-full bg-white" />
            </span>
            发现新版本 v{updateInfo.version}
          </Button>
        </div>
      )}
    </>
  );
}
