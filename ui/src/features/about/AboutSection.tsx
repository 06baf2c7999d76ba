import clsx from 'clsx';
import { GitBranch, House, MessageCircle, MessagesSquare, RefreshCw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';
import { UPDATES_FROM_SYSTEM, type BuildValues } from '../../lib/buildValues';
import { errorText, invoke } from '../../lib/invoke';
import { DownloadButton } from '../update/DownloadButton';
import type { CheckState } from '../update/manualCheck';
import type { DownloadState } from '../update/useUpdateDownload';
import type { UpdateInfo } from '../../lib/types';
import { ContactDialog } from './ContactDialog';
import { makerInfo as defaultMakerInfo, type MakerInfo } from './makerInfo';
import { productFacts } from './productFacts';

export interface AboutSectionProps {
  version: string;
  buildTime: string;
  build: BuildValues;
  /** the maker's material (default: makerInfo) */
  maker?: MakerInfo;
  onVersionClick: () => void;
  checkState: CheckState;
  checkError: string;
  onCheck: () => void;
  downloadState: DownloadState;
  onDownload: (info: UpdateInfo) => void;
}

function openUrl(url: string) {
  invoke('open_url', { url }).catch((e) => console.error('[about] open_url failed:', errorText(e)));
}

function LinkButton({ icon, title, label, onClick }: { icon: ReactNode; title: string; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      className="group flex h-10 w-10 items-center justify-center gap-1.5 overflow-hidden rounded-md border bg-background transition-all duration-200 hover:w-24 hover:bg-accent"
    >
      <span className="shrink-0">{icon}</span>
      <span className="hidden text-xs whitespace-nowrap group-hover:inline">{label}</span>
    </button>
  );
}

/** "检查更新" and its results, in a build that updates itself. */
function UpdateCheck(p: AboutSectionProps) {
  const { updateInfo } = useAppState();
  const checking = p.checkState === 'checking';
  return (
    <>
      <Button variant="outline" size="sm" disabled={checking} onClick={p.onCheck}>
        <RefreshCw className={clsx('h-4 w-4', checking && 'animate-spin')} />
        检查更新
      </Button>
      {updateInfo ? (
        <div className="space-y-2 rounded-md border border-green-200 bg-green-50 p-3 text-sm text-green-800" data-testid="update-panel">
          <div className="font-medium">发现新版本：{updateInfo.version}</div>
          {updateInfo.releaseNotes && <p className="whitespace-pre-wrap text-green-900/80">{updateInfo.releaseNotes}</p>}
          <DownloadButton state={p.downloadState} onStart={() => p.onDownload(updateInfo)} />
        </div>
      ) : (
        p.checkState === 'latest' && <p className="text-sm text-green-600">当前已是最新版本</p>
      )}
      {p.checkState === 'error' && (
        <div className="space-y-2">
          <p className="text-sm text-orange-600">检查失败，请检查网络连接</p>
          {p.checkError && (
            <pre className="max-h-40 overflow-auto whitespace-pre-wrap rounded-md bg-muted p-2 text-xs" data-testid="check-error">
              {p.checkError}
            </pre>
          )}
        </div>
      )}
    </>
  );
}

export function AboutSection(p: AboutSectionProps) {
  const [dialog, setDialog] = useState<'account' | 'group' | null>(null);
  const maker = p.maker ?? defaultMakerInfo;
  const facts = productFacts(p.version, p.buildTime, p.build);

  return (
    <div className="space-y-6">
      <section className="space-y-3">
        <h3 className="text-sm font-semibold">版本信息</h3>
        <p className="w-fit cursor-default select-none text-sm" title="连续点击 5 次解锁实验室" onClick={p.onVersionClick} data-testid="version-text">
          当前版本：{p.version}
        </p>
        {p.build.selfUpdate ? (
          <UpdateCheck {...p} />
        ) : (
          <p className="text-sm text-muted-foreground" data-testid="updates-from-system">
            {UPDATES_FROM_SYSTEM}
          </p>
        )}
      </section>

      <section className="space-y-3">
        <h3 className="text-sm font-semibold">产品信息</h3>
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm" data-testid="product-facts">
          {facts.map((f) => (
            <div key={f.label} className="contents">
              <dt className="text-muted-foreground">{f.label}</dt>
              <dd className="min-w-0 break-all">
                {f.url ? (
                  <button type="button" className="text-left underline underline-offset-2 hover:text-primary" onClick={() => openUrl(f.url!)}>
                    {f.value}
                  </button>
                ) : (
                  f.value
                )}
              </dd>
            </div>
          ))}
        </dl>
      </section>

      {maker.authorName && (
        <section className="space-y-3">
          <h3 className="text-sm font-semibold">作者信息</h3>
          <p className="text-sm">作者：{maker.authorName}</p>
          {maker.accountName && <p className="text-sm">公众号：{maker.accountName}</p>}
          <div className="flex gap-2">
            {maker.homeUrl && (
              <LinkButton icon={<House className="h-5 w-5" />} title="访问主页" label="主页" onClick={() => openUrl(maker.homeUrl)} />
            )}
            {p.build.sourceUrl && (
              <LinkButton icon={<GitBranch className="h-5 w-5" />} title="访问 GitHub" label="GitHub" onClick={() => openUrl(p.build.sourceUrl)} />
            )}
            {maker.qqGroupNumber && maker.images.qqGroup && (
              <LinkButton
                icon={<MessagesSquare className="h-5 w-5" />}
                title={`加入QQ群 ${maker.qqGroupNumber}`}
                label="QQ群"
                onClick={() => setDialog('group')}
              />
            )}
            {maker.accountName && maker.images.account && (
              <LinkButton icon={<MessageCircle className="h-5 w-5" />} title="微信公众号" label="公众号" onClick={() => setDialog('account')} />
            )}
          </div>
        </section>
      )}

      {maker.images.appreciation && (
        <section className="space-y-3">
          <h3 className="text-sm font-semibold">打赏支持</h3>
          <p className="text-sm text-muted-foreground">如果本软件对你有帮助，欢迎打赏支持开发者</p>
          <img src={maker.images.appreciation} alt="微信赞赏码" className="w-72 rounded-md border" />
          <p className="text-xs text-muted-foreground">微信扫一扫</p>
        </section>
      )}

      {dialog === 'account' && (
        <ContactDialog title="微信公众号" onClose={() => setDialog(null)}>
          <img src={maker.images.account} alt="微信公众号二维码" className="h-64 w-64 rounded-md border" />
          <p className="text-sm text-muted-foreground">扫码关注「{maker.accountName}」</p>
        </ContactDialog>
      )}
      {dialog === 'group' && (
        <ContactDialog title={maker.qqGroupName} onClose={() => setDialog(null)}>
          <img src={maker.images.qqGroup} alt="QQ群二维码" className="w-64 rounded-md border" />
          <p className="text-sm text-muted-foreground">扫码加入 QQ 群 {maker.qqGroupNumber}</p>
        </ContactDialog>
      )}
    </div>
  );
}
