import type { ReactNode } from 'react';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';

export function ContactDialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <Modal label={title} onClose={onClose} className="flex max-w-sm flex-col items-center gap-3" overlayClassName="z-40">
      <h2 className="text-lg font-semibold">{title}</h2>
      {children}
      <Button variant="outline" onClick={onClose} data-autofocus>
        关闭
      </Button>
    </Modal>
  );
}
