import clsx from 'clsx';
import { ArrowLeft, Check, Save, Settings } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppState } from '../../app/AppProvider';
import { useDialogs } from '../../app/dialogs';
import { Button } from '../../components/Button';
import { BUILD_VALUES } from '../../lib/buildValues';
import { saveWholeConfig } from '../../lib/configWrites';
import { errorText, invoke } from '../../lib/invoke';
import { AboutSection } from '../about/AboutSection';
import { manualUpdateCheck, type CheckState } from '../update/manualCheck';
import { useUpdateDownload } from '../update/useUpdateDownload';
import { formFromConfig, formPatch, hasUnsavedChanges, type SettingsForm } from './form';
import { FormatSection, GeneralSection, LabSection, ThumbnailSection } from './sections';

type Section = 'general' | 'format' | 'thumbnail' | 'lab' | 'about';

const SECTIONS: { id: Section; label: string; subtitle: string }[] = [
  { id: 'general', label: '基本信息', subtitle: '配置 EXIF 解析引擎和相关参数' },
  { id: 'format', label: '文件名格式', subtitle: '自定义重命名后的文件名格式' },
  { id: 'thumbnail', label: '缩略图', subtitle: '配置缩略图显示和缓存' },
  { id: 'lab', label: '实验室', subtitle: '实验性功能，谨慎使用' },
  { id: 'about', label: '关于', subtitle: '关于 Tidelark' },
];

const LAB_CLICKS = 5;
const SAVED_MS = 1500;

async function readCacheSize(): Promise<string> {
  try {
    return await invoke('get_thumbnail_cache_size');
  } catch (e) {
    console.error('[settings] get_thumbnail_cache_size failed:', errorText(e));
    return '0 B';
  }
}

export default function SettingsView() {
  const { config, setConfig, setActiveTab, setUpdateInfo } = useAppState();
  const { showMessage, confirm } = useDialogs();
  const [form, setForm] = useState<SettingsForm>(() => formFromConfig(config));
  const edited = useRef(false);
  const [section, setSection] = useState<Section>('general');
  const [labUnlocked, setLabUnlocked] = useState(false);
  const clicks = useRef(0);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [cacheSize, setCacheSize] = useState('0 B');
  const [version, setVersion] = useState('');
  const [buildTime, setBuildTime] = useState('');
  const [checkState, setCheckState] = useState<CheckState>('idle');
  const [checkError, setCheckError] = useState('');
  const download = useUpdateDownload();

  useEffect(() => {
    invoke('get_config')
      .then((c) => {
        // An answer that comes after the user started editing must not undo the edits.
        if (!edited.current) setForm(formFromConfig(c));
        setConfig(c);
      })
      .catch((e) => console.error('[settings] get_config failed:', errorText(e)));
    void readCacheSize().then(setCacheSize);
    invoke('get_app_version')
      .then(setVersion)
      .catch((e) => console.error('[settings] get_app_version failed:', errorText(e)));
    invoke('get_build_time')
      .then(setBuildTime)
      .catch((e) => console.error('[settings] get_build_time failed:', errorText(e)));
    return () => clearTimeout(savedTimer.current);
  }, [setConfig]);

  const update = useCallback((change: Partial<SettingsForm>) => {
    edited.current = true;
    setForm((f) => ({ ...f, ...change }));
  }, []);

  const save = async () => {
    try {
      // The copy changes (and the theme with it) only once the store took the record.
      setConfig(await saveWholeConfig(config, formPatch(form)));
    } catch (e) {
      // A failed save only withholds "已保存".
      console.error('[settings] set_config failed:', errorText(e));
      return;
    }
    setSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), SAVED_MS);
  };

  const clearCache = async () => {
    try {
      await invoke('clear_thumbnail_cache');
    } catch (e) {
      showMessage('错误', '清理失败: ' + errorText(e));
      return;
    }
    setCacheSize(await readCacheSize());
    showMessage('提示', '缩略图缓存已清理');
  };

  // Changes not saved are not thrown away without asking.
  const back = () => {
    if (!hasUnsavedChanges(form, config)) {
      setActiveTab('rename');
      return;
    }
    confirm('放弃修改', '设置有未保存的修改，返回后这些修改将丢失。是否放弃修改并返回？', () => setActiveTab('rename'));
  };

  const versionClick = () => {
    clicks.current += 1;
    if (clicks.current >= LAB_CLICKS) {
      clicks.current = 0;
      setLabUnlocked(true);
      showMessage('提示', '实验室功能已解锁');
    }
  };

  const check = async () => {
    setCheckState('checking');
    setCheckError('');
    const r = await manualUpdateCheck(form.updateMode, version);
    if (r.updateInfo !== undefined) setUpdateInfo(r.updateInfo);
    setCheckError(r.errorText);
    setCheckState(r.state);
  };

  const visible = SECTIONS.filter((s) => s.id !== 'lab' || labUnlocked);
  const current = SECTIONS.find((s) => s.id === section)!;

  return (
    <div className="flex h-full bg-background text-foreground">
      <nav className="flex w-52 shrink-0 flex-col gap-1 border-r p-3">
        <Button variant="ghost" className="mb-2 justify-start" onClick={back}>
          <ArrowLeft className="h-4 w-4" />
          返回
        </Button>
        {visible.map((s) => (
          <button
            key={s.id}
            type="button"
            aria-current={s.id === section ? 'page' : undefined}
            onClick={() => setSection(s.id)}
            className={clsx(
              'rounded-md px-3 py-2 text-left text-sm transition-colors',
              s.id === section ? 'bg-accent font-medium text-accent-foreground' : 'text-muted-foreground hover:bg-accent/60',
            )}
          >
            {s.label}
          </button>
        ))}
      </nav>
      <div className="min-w-0 flex-1 overflow-y-auto p-6">
        <div className="max-w-xl space-y-5">
          <header className="flex items-center gap-3">
            <div className="flex h-10 w-10 items-center justify-center rounded-lg bg-primary text-primary-foreground">
              <Settings className="h-5 w-5" />
            </div>
            <div>
              <h1 className="text-lg font-semibold">设置</h1>
              <p className="text-sm text-muted-foreground">{current.subtitle}</p>
            </div>
          </header>
          <div className="rounded-lg border bg-card text-card-foreground shadow-sm">
            <div className="p-5">
              {section === 'general' && <GeneralSection form={form} update={update} />}
              {section === 'format' && <FormatSection form={form} update={update} />}
              {section === 'thumbnail' && (
                <ThumbnailSection form={form} update={update} cacheSize={cacheSize} onClearCache={() => void clearCache()} />
              )}
              {section === 'lab' && <LabSection form={form} update={update} buildTime={buildTime} selfUpdate={BUILD_VALUES.selfUpdate} />}
              {section === 'about' && (
                <AboutSection
                  version={version}
                  buildTime={buildTime}
                  build={BUILD_VALUES}
                  onVersionClick={versionClick}
                  checkState={checkState}
                  checkError={checkError}
                  onCheck={() => void check()}
                  downloadState={download.state}
                  onDownload={(info) => void download.start(info)}
                />
              )}
            </div>
            {section !== 'about' && (
              <footer className="flex items-center justify-between border-t bg-muted/40 px-5 py-3">
                {saved ? (
                  <span className="flex items-center gap-1.5 text-sm text-green-600">
                    <Check className="h-4 w-4" />
                    已保存
                  </span>
                ) : (
                  <span className="text-sm text-muted-foreground">修改后点击保存生效</span>
                )}
                <Button size="sm" onClick={() => void save()}>
                  <Save className="h-4 w-4" />
                  保存
                </Button>
              </footer>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
