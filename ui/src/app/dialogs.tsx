import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { Button } from '../components/Button';
import { Modal } from '../components/Modal';

/** A second button of a message, e.g. "撤销" after a run. */
export interface MessageAction {
  label: string;
  action: () => void;
}

export interface Dialogs {
  showMessage(title: string, text: string, extra?: MessageAction): void;
  confirm(title: string, text: string, action: () => void): void;
}

const DialogContext = createContext<Dialogs | null>(null);

interface Shown {
  title: string;
  text: string;
  extra?: MessageAction;
}

export function DialogProvider({ children }: { children: ReactNode }) {
  const [message, setMessage] = useState<Shown | null>(null);
  const [confirmation, setConfirmation] = useState<Shown | null>(null);
  // One pending action at most; opening the dialog again replaces it.
  const pending = useRef<(() => void) | null>(null);

  const showMessage = useCallback(
    (title: string, text: string, extra?: MessageAction) => setMessage({ title, text, extra }),
    [],
  );
  const confirm = useCallback((title: string, text: string, action: () => void) => {
    pending.current = action;
    setConfirmation({ title, text });
  }, []);

  const accept = () => {
    const action = pending.current;
    pending.current = null;
    setConfirmation(null);
    action?.();
  };
  const dismiss = () => {
    pending.current = null;
    setConfirmation(null);
  };

  const value = useMemo<Dialogs>(() => ({ showMessage, confirm }), [showMessage, confirm]);

  return (
    <DialogContext.Provider value={value}>
      {children}
      {confirmation && (
        <DialogCard role="alertdialog" shown={confirmation} onOverlay={dismiss}>
          {/* The safe choice takes the focus: Enter right away cancels. */}
          <Button variant="outline" onClick={dismiss} data-autofocus>
            取消
          </Button>
          <Button onClick={accept}>确定</Button>
        </DialogCard>
      )}
      {message && (
        <DialogCard role="dialog" shown={message} onOverlay={() => setMessage(null)}>
          {message.extra && (
            <Button
              variant="outline"
              onClick={() => {
                const extra = message.extra;
                setMessage(null);
                extra?.action();
              }}
            >
              {message.extra.label}
            </Button>
          )}
          <Button onClick={() => setMessage(null)} data-autofocus>
            确定
          </Button>
        </DialogCard>
      )}
    </DialogContext.Provider>
  );
}

function DialogCard({
  role,
  shown,
  onOverlay,
  children,
}: {
  role: 'dialog' | 'alertdialog';
  shown: Shown;
  /** The overlay clicked or Escape pressed. */
  onOverlay: () => void;
  children: ReactNode;
}) {
  return (
    <Modal
      role={role}
      label={shown.title}
      onClose={onOverlay}
      className="max-w-md"
      testId={role === 'dialog' ? 'message-overlay' : 'confirm-overlay'}
    >
      <h2 className="text-lg font-semibold">{shown.title}</h2>
      <p className="mt-2 max-h-[60vh] overflow-auto whitespace-pre-wrap break-words text-sm text-muted-foreground">{shown.text}</p>
      <div className="mt-6 flex justify-end gap-2">{children}</div>
    </Modal>
  );
}

export function useDialogs(): Dialogs {
  const dialogs = useContext(DialogContext);
  if (!dialogs) throw new Error('useDialogs must be used within DialogProvider');
  return dialogs;
}
