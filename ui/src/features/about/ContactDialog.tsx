import type { ReactNode } from 'react';
import { Button } from '../../components/Button';

export function ContactDialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/50 p-4"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" aria-label={title} className="flex w-full max-w-sm flex-col items-center gap-3 rounded-lg border bg-card p-6 text-card-foreground shadow-lg">
        <h2 className="text-lg font-semibold">{title}</h2>
        {children}
        <Button variant="outline" onClick={onClose}>
          关闭
        </Button>
      </div>
    </div>
  );
}
