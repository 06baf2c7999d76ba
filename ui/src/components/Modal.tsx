import clsx from 'clsx';
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.getClientRects().length > 0);
}

/**
 * Makes `card` modal for as long as it is shown: focus moves to the element
 * marked data-autofocus (the safe choice; the card itself may be it), else
 * its first control; Tab and
 * Shift+Tab stay inside; Escape calls `onEscape`; on close focus goes back
 * to where it was.
 */
export function useModalFocus(card: RefObject<HTMLElement | null>, onEscape: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const root = card.current;
    if (!root) return;
    const before = document.activeElement as HTMLElement | null;
    const safe = () =>
      root.matches('[data-autofocus]') ? root : (root.querySelector<HTMLElement>('[data-autofocus]') ?? focusables(root)[0] ?? root);
    safe().focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        escape.current();
      } else if (event.key === 'Tab') {
        const all = focusables(root);
        if (all.length === 0) {
          event.preventDefault();
          return;
        }
        const at = all.indexOf(document.activeElement as HTMLElement);
        const next = event.shiftKey ? (at <= 0 ? all.length - 1 : at - 1) : at < 0 || at === all.length - 1 ? 0 : at + 1;
        event.preventDefault();
        all[next].focus();
      }
    };
    // Focus that wanders behind the overlay (a click on it, a script) comes back.
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      if (target instanceof Element && !root.contains(target) && !target.closest('[aria-modal="true"]')) {
        safe().focus({ preventScroll: true });
      }
    };
    root.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      root.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
      if (before && before.isConnected && before !== document.body) before.focus({ preventScroll: true });
    };
  }, [card]);
}

/**
 * A dialog over a half-transparent overlay. A click on the overlay and
 * Escape both call `onClose`.
 */
export function Modal({
  label,
  role = 'dialog',
  onClose,
  className,
  overlayClassName,
  testId,
  children,
}: {
  label: string;
  role?: 'dialog' | 'alertdialog';
  onClose: () => void;
  className?: string;
  overlayClassName?: string;
  testId?: string;
  children: ReactNode;
}) {
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, onClose);
  return (
    <div
      className={clsx('fixed inset-0 flex items-center justify-center bg-black/50 p-4', overlayClassName ?? 'z-50')}
      data-testid={testId}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={card}
        role={role}
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        className={clsx('w-full rounded-lg border bg-card p-6 text-card-foreground shadow-lg focus:outline-none', className)}
      >
        {children}
      </div>
    </div>
  );
}
