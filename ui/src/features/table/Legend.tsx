import { Info, Pencil } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import type { CompanionBadge } from '../../lib/companions';
import { COMPANION_STYLES, CompanionChip, LetterBadge, SOURCE_BADGES } from './badges';
import { MANUAL_NAME_CLASS } from './legends';

function Row({ sample, text }: { sample: ReactNode; text: string }) {
  return (
    <li className="flex items-center gap-2">
      <span className="flex w-24 shrink-0 items-center justify-end gap-1">{sample}</span>
      <span>{text}</span>
    </li>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h3 className="mb-1 font-semibold text-foreground">{title}</h3>
      <ul className="space-y-1">{children}</ul>
    </section>
  );
}

/** What every mark, colour and badge of the table means, and the keys; opened by click or keyboard. */
export function LegendPanel({ tab }: { tab: string }) {
  const rename = tab === 'rename';
  return (
    <div className="grid gap-3 text-xs text-muted-foreground">
      <Section title="拍摄时间的来源">
        {Object.entries(SOURCE_BADGES).map(([source, badge]) => (
          <Row key={source} sample={<LetterBadge source={source} />} text={badge.title} />
        ))}
        <Row sample={<span>无标记</span>} text="没有读到拍摄时间，或来自文件系统" />
      </Section>
      <Section title="时间的颜色">
        {rename && <Row sample={<span className="font-bold text-green-600">绿色</span>} text="新文件名用的时间" />}
        <Row sample={<span className="font-bold text-red-500">红色</span>} text="拍摄时间晚于修改时间" />
      </Section>
      {rename && (
        <>
          <Section title="比较（原文件名与新文件名中的时间）">
            <Row sample={<span className="font-mono">=</span>} text="相同" />
            <Row sample={<span className="font-mono">≈</span>} text="相差在容差之内" />
            <Row sample={<span className="font-mono text-orange-500">&lt;</span>} text="原文件名的时间较早（原文件名也显示为橙色）" />
            <Row sample={<span className="font-mono">&gt;</span>} text="原文件名的时间较晚" />
            <Row sample={<span className="font-mono">-</span>} text="没有新文件名" />
          </Section>
          <Section title="新文件名">
            <Row
              sample={
                <span className={MANUAL_NAME_CLASS}>
                  <Pencil className="mr-0.5 inline h-3 w-3" aria-hidden="true" />
                  斜体
                </span>
              }
              text="手动修改（紫色、斜体、带笔形标记）"
            />
            <Row sample={<span className="font-medium text-orange-500">橙色</span>} text="文件名中的时间不全，已补零" />
            <Row sample={<span className="text-muted-foreground">灰色</span>} text="与原文件名时间相同，不必改名" />
            <Row sample={<span className="font-medium text-primary">主色</span>} text="将按此改名" />
          </Section>
        </>
      )}
      <Section title="随之处理的附属文件">
        {(Object.keys(COMPANION_STYLES) as CompanionBadge[]).map((badge) => (
          <Row key={badge} sample={<CompanionChip badge={badge} />} text={COMPANION_STYLES[badge].title} />
        ))}
      </Section>
      <Section title="按键">
        <Row sample={<kbd>↑ ↓</kbd>} text="选择行" />
        <Row sample={<kbd>Enter</kbd>} text="勾选当前行" />
        <Row sample={<kbd>空格</kbd>} text="预览照片" />
        {rename && <Row sample={<kbd>F2</kbd>} text="修改新文件名" />}
        <Row sample={<kbd>Delete</kbd>} text="删除当前行的文件（连同附属文件）" />
        <Row sample={<kbd>F5</kbd>} text="刷新当前文件夹" />
        <Row sample={<kbd>Ctrl+Z</kbd>} text="撤销本文件夹的上一次操作" />
      </Section>
    </div>
  );
}

/** The "图例" button and its panel: Enter or a click opens it, Escape or a click elsewhere closes it. */
export function Legend({ tab }: { tab: string }) {
  const [open, setOpen] = useState(false);
  const id = useId();
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    panel.current?.focus();
    const away = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  return (
    <span className="relative">
      <button
        ref={button}
        type="button"
        className="flex cursor-pointer items-center gap-1 rounded px-1 text-xs text-muted-foreground hover:bg-accent"
        aria-expanded={open}
        aria-controls={id}
        data-testid="legend"
        onClick={() => setOpen(!open)}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && open) {
            event.preventDefault();
            close();
          }
        }}
      >
        <Info className="h-3.5 w-3.5" aria-hidden="true" />
        图例
      </button>
      {open && (
        <div
          ref={panel}
          id={id}
          role="dialog"
          aria-label="图例"
          tabIndex={-1}
          className="absolute right-0 top-full z-30 mt-1 max-h-[70vh] w-80 overflow-auto rounded-md border bg-popover p-3 text-popover-foreground shadow-lg focus:outline-none"
          data-testid="legend-panel"
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              close();
            }
          }}
        >
          <LegendPanel tab={tab} />
        </div>
      )}
    </span>
  );
}
