import type { ReactNode } from 'react';

// The main view's frame: top bar, left panel (16 rem), right area with the
// path bar over the file list, overlays last.
export function MainLayout({
  tabs,
  tabControls,
  left,
  pathBar,
  content,
  overlays,
}: {
  tabs: ReactNode;
  tabControls: ReactNode;
  left: ReactNode;
  pathBar: ReactNode;
  content: ReactNode;
  overlays?: ReactNode;
}) {
  return (
    <div className="flex h-full flex-col bg-background text-foreground">
      <header className="flex h-12 shrink-0 items-center justify-between gap-4 border-b px-3">
        <div className="flex items-center gap-1">{tabs}</div>
        <div className="flex min-w-0 items-center gap-2">{tabControls}</div>
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-64 shrink-0 flex-col border-r">{left}</aside>
        <main className="flex min-w-0 flex-1 flex-col">
          {pathBar}
          <div className="flex min-h-0 flex-1 flex-col">{content}</div>
        </main>
      </div>
      {overlays}
    </div>
  );
}
