import { FolderDown, PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button, IconButton } from '../../components/Button';
import type { ActiveTab } from '../../lib/types';

// The main view's frame: top bar, left panel (16 rem), right area with the
// path bar over the file list, overlays last. The source order is the Tab
// order (path bar, folder panel, tabs, table); the grid places them.
export function MainLayout({
  tabs,
  tabControls,
  left,
  pathBar,
  content,
  overlays,
  dropping = false,
  panelCollapsed = false,
  onPanelToggle,
}: {
  tabs: ReactNode;
  tabControls: ReactNode;
  left: ReactNode;
  pathBar: ReactNode;
  content: ReactNode;
  overlays?: ReactNode;
  /** A folder is being dragged over the window. */
  dropping?: boolean;
  /** The folder panel is folded away, leaving its width to the list. */
  panelCollapsed?: boolean;
  onPanelToggle?: () => void;
}) {
  return (
    <div className="main-grid h-full bg-background text-foreground" data-panel={panelCollapsed ? 'collapsed' : 'open'}>
      <div className="flex min-w-0 flex-col [grid-area:path]">{pathBar}</div>
      <aside className="flex min-h-0 flex-col border-r [grid-area:left]" aria-label="文件夹">
        {left}
      </aside>
      <header className="flex min-w-0 items-center justify-between gap-4 border-b px-3 [grid-area:top]">
        <div className="flex shrink-0 items-center gap-1">
          {onPanelToggle && (
            <IconButton
              label={panelCollapsed ? '展开文件夹面板' : '收起文件夹面板'}
              aria-expanded={!panelCollapsed}
              onClick={onPanelToggle}
            >
              {panelCollapsed ? <PanelLeftOpen className="h-4 w-4" /> : <PanelLeftClose className="h-4 w-4" />}
            </IconButton>
          )}
          {tabs}
        </div>
        <div className="flex min-w-0 items-center gap-2">{tabControls}</div>
      </header>
      <main className="flex min-h-0 min-w-0 flex-col [grid-area:list]">{content}</main>
      {dropping && (
        <div
          className="pointer-events-none fixed inset-2 z-40 flex items-center justify-center rounded-lg border-2 border-dashed border-primary bg-background/80 text-sm font-medium"
          data-testid="drop-hint"
        >
          <FolderDown className="mr-2 h-5 w-5" aria-hidden="true" />
          松开以打开文件夹
        </div>
      )}
      {overlays}
    </div>
  );
}

export function TabButtons({ active, onTab }: { active: ActiveTab; onTab: (tab: ActiveTab) => void }) {
  const tab = (value: ActiveTab, label: string) => (
    <Button
      size="sm"
      aria-pressed={active === value}
      variant={active === value ? 'default' : 'ghost'}
      onClick={() => onTab(value)}
    >
      {label}
    </Button>
  );
  return (
    <>
      {tab('rename', '重命名')}
      {tab('archive', '归档')}
    </>
  );
}
