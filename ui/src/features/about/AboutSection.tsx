import clsx from 'clsx';
import { GitBranch, House, MessageCircle, MessagesSquare, RefreshCw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';
import { errorText, invoke } from '../../lib/invoke';
import { DownloadButton } from '../update/DownloadButton';
import type { CheckState } from '../update/manualCheck';
import type { DownloadState } from '../update/useUpdateDownload';
import type { UpdateInfo } from '../../lib/types';
import { ContactDialog } from './ContactDialog';
import { makerInfo } from './makerInfo';

export interface AboutSectionProps {
  version: string;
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

export function AboutSection(p: AboutSectionProps) {
  const { updateInfo } = useAppState();
  const [dialog, setDialog] = useState<'account' | 'group' | null>(null);
  const checking = p.checkState === 'checking';

  return (
    <div className="space-y-6">
      <section className="space-y-3">
        <h3 className="text-sm font-semibold">版本信息</h3>
        <p className="w-fit cursor-default select-none text-sm" title="连续点击 5 次解锁实验室" onClick={p.onVersionClick} data-testid="version-text">
          当前版本：{p.version}
        </p>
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
      </section>

      <section className="space-y-3">
        <h3 className="text-sm font-semibold">作者信息</h3>
        <p className="text-sm">作者：{makerInfo.authorName}</p>
        <p className="text-sm">公众号：{makerInfo.accountName}</p>
        <div className="flex gap-2">
          <LinkButton icon={<House className="h-5 w-5" />} title="访问主页" label="主页" onClick={() => openUrl(makerInfo.homeUrl)} />
          <LinkButton icon={<GitBranch className="h-5 w-5" />} title="访问 GitHub" label="GitHub" onClick={() => openUrl(makerInfo.sourceUrl)} />
          <LinkButton
            icon={<MessagesSquare className="h-5 w-5" />}
            title={`加入QQ群 ${makerInfo.qqGroupNumber}`}
            label="QQ群"
            onClick={() => setDialog('group')}
          />
          <LinkButton icon={<MessageCircle className="h-5 w-5" />} title="微信公众号" label="公众号" onClick={() => setDialog('account')} />
        </div>
      </section>

      <section className="space-y-3">
        <h3 className="text-sm font-semibold">打赏支持</h3>
        <p className="text-sm text-muted-foreground">如果本软件对你有帮助，欢迎打赏支持开发者</p>
        <img src={makerInfo.images.appreciation} alt="微信赞赏码" className="w-72 rounded-md border" />
        <p className="text-xs text-muted-foreground">微信扫一扫</p>
      </section>

      {dialog === 'account' && (
        <ContactDialog title="微信公众号" onClose={() => setDialog(null)}>
          <img src={makerInfo.images.account} alt="微信公众号二维码" className="h-64 w-64 rounded-md border" />
          <p className="text-sm text-muted-foreground">扫码关注「{makerInfo.accountName}」</p>
        </ContactDialog>
      )}
      {dialog === 'group' && (
        <ContactDialog title={makerInfo.qqGroupName} onClose={() => setDialog(null)}>
          <img src={makerInfo.images.qqGroup} alt="QQ群二维码" className="w-64 rounded-md border" />
          <p className="text-sm text-muted-foreground">扫码加入 QQ 群 {makerInfo.qqGroupNumber}</p>
        </ContactDialog>
      )}
    </div>
  );
}
