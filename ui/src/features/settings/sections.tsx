import clsx from 'clsx';
import { Check, RotateCcw } from 'lucide-react';
import { Button, IconButton } from '../../components/Button';
import { UPDATES_FROM_SYSTEM } from '../../lib/buildValues';
import { CheckboxRow, Choice, Field, Heading, inputClass } from './controls';
import { toleranceFromInput, UPDATE_MODES, updateModeHelp, type SettingsForm } from './form';
import { DEFAULT_DATE_FORMAT, DEFAULT_DUPLICATE_SUFFIX } from '../rename/planner';

export interface SectionProps {
  form: SettingsForm;
  update: (change: Partial<SettingsForm>) => void;
}

export function GeneralSection({ form, update }: SectionProps) {
  return (
    <div className="space-y-5">
      <Heading>EXIF 解析</Heading>
      <Field
        id="exif-provider"
        label="EXIF 解析引擎"
        help="选择用于读取照片拍摄时间的解析引擎。内置解析器由程序自带，无需安装任何外部依赖。"
      >
        <select id="exif-provider" className={inputClass} value={form.reader} onChange={(e) => update({ reader: e.target.value })}>
          <option value="builtin">内置解析器（默认，无需外部程序）</option>
          <option value="exiftool">exiftool（外部程序）</option>
        </select>
      </Field>
      {form.reader === 'exiftool' && (
        <Field id="exiftool-path" label="exiftool 路径" help="如果 exiftool 不在系统 PATH 中，请填写完整路径。">
          <input
            id="exiftool-path"
            className={inputClass}
            placeholder="留空使用系统 PATH 中的 exiftool"
            value={form.exiftoolPath}
            onChange={(e) => update({ exiftoolPath: e.target.value })}
          />
        </Field>
      )}
      <Heading>时间处理</Heading>
      <Field id="time-tolerance" label="时间容差（秒）" help="新老文件名解析出的拍摄时间相差在此秒数内时，视为相同文件名，默认 2 秒。">
        <input
          id="time-tolerance"
          type="number"
          min={0}
          max={60}
          className={clsx(inputClass, 'w-32')}
          value={form.tolerance}
          onChange={(e) => update({ tolerance: toleranceFromInput(e.target.value) })}
        />
      </Field>
      <CheckboxRow
        id="prefer-taken"
        label="优先拍摄时间"
        checked={form.preferTaken}
        onChange={(preferTaken) => update({ preferTaken })}
        help="勾选后，按时间日期重命名时，只要文件有拍摄时间（EXIF），就直接使用拍摄时间作为新文件名，不再比较修改时间取最早。"
      />
      <CheckboxRow
        id="select-earlier"
        label="原文件名称时间更早时，不推荐修改"
        checked={form.selectEarlier}
        onChange={(selectEarlier) => update({ selectEarlier })}
        help="智能分析时，若原文件名时间早于新文件名时间，不推荐修改。取消勾选则正常处理。"
      />
      <CheckboxRow
        id="old-3gp"
        label="3GP利旧模式"
        checked={form.old3gpLocal}
        onChange={(old3gpLocal) => update({ old3gpLocal })}
        help="旧 3GP 设备（3gp4/3gp5/3gp6/3gp7，常见于 2001-2007 年功能机）直接写入本地时间而非 UTC。勾选此项后，旧 3GP 文件将直接使用本地时间，不再进行 UTC 转换。MP4/MOV 始终按 UTC 处理。若旧 3GP 视频时间偏差 8 小时，请勾选此项。"
      />
      <Heading>文件类型</Heading>
      <CheckboxRow
        id="include-raw"
        label="列出 RAW 照片"
        checked={form.includeRaw}
        onChange={(includeRaw) => update({ includeRaw })}
        help="勾选后，打开文件夹时也列出 RAW 照片（CR2、CR3、NEF、ARW、DNG、RAF、ORF、RW2 等）以及 HEIF、HIF、AVIF 照片。拍摄时间由内置解析引擎读取，缩略图取自 RAW 文件内嵌的预览图。保存后重新选择文件夹生效。"
      />
      <CheckboxRow
        id="keep-companions"
        label="重命名、归档、移动和删除时带上附属文件（RAW、XMP、实况视频）"
        checked={form.keepCompanions}
        onChange={(keepCompanions) => update({ keepCompanions })}
        help="勾选后，与照片同名的 XMP、AAE、THM 附属文件，JPEG/HEIC 照片同名的 RAW 文件和实况视频（MOV、MP4）随照片一起改名、归档、移动和删除，列表中与照片合为一行。保存后重新选择文件夹生效。"
      />
      <CheckboxRow
        id="read-sidecar-times"
        label="读取导出附带的 JSON 文件中的拍摄时间"
        checked={form.readSidecarTimes}
        onChange={(readSidecarTimes) => update({ readSidecarTimes })}
        help="Google 相册等导出的照片常丢失 EXIF，拍摄时间记在旁边的 JSON 文件里（如 IMG_1.JPG.json、IMG_1.JPG.supplemental-metadata.json）。勾选后，自身没有拍摄时间的照片和视频使用其中的 photoTakenTime（按本机时区显示），来源标为 J。文件自身的元数据始终优先。保存后重新选择文件夹生效。"
      />
    </div>
  );
}

function ResetButton({ onClick }: { onClick: () => void }) {
  return (
    <IconButton variant="outline" className="h-9 w-9" label="恢复默认" onClick={onClick}>
      <RotateCcw className="h-4 w-4" />
    </IconButton>
  );
}

export function FormatSection({ form, update }: SectionProps) {
  return (
    <div className="space-y-5">
      <Field id="date-format" label="目标文件名格式" help="支持 YYYY（年）、MM（月）、DD（日）、HH（时）、mm（分）、ss（秒）。">
        <div className="flex gap-2">
          <input
            id="date-format"
            className={inputClass}
            placeholder={DEFAULT_DATE_FORMAT}
            value={form.dateFormat}
            onChange={(e) => update({ dateFormat: e.target.value })}
          />
          <ResetButton onClick={() => update({ dateFormat: DEFAULT_DATE_FORMAT })} />
        </div>
      </Field>
      <Field id="duplicate-suffix" label="重复文件后缀" help="重复文件名时附加的后缀，c 会被替换为数字。默认 (c)，效果如 (1)、(2)。">
        <div className="flex gap-2">
          <input
            id="duplicate-suffix"
            className={inputClass}
            placeholder={DEFAULT_DUPLICATE_SUFFIX}
            value={form.duplicateSuffix}
            onChange={(e) => update({ duplicateSuffix: e.target.value })}
          />
          <ResetButton onClick={() => update({ duplicateSuffix: DEFAULT_DUPLICATE_SUFFIX })} />
        </div>
      </Field>
      <div className="space-y-1 rounded-md bg-muted p-3 text-xs text-muted-foreground">
        <div className="font-medium text-foreground">示例预览</div>
        <div>默认格式：2024-01-02 030405.jpg</div>
        <div>重复文件：2024-01-02 030405(1).jpg、2024-01-02 030405(2).jpg</div>
      </div>
    </div>
  );
}

const SIZES = [
  { value: 'small', label: '小' },
  { value: 'medium', label: '中' },
  { value: 'large', label: '大' },
] as const;

export function ThumbnailSection({
  form,
  update,
  cacheSize,
  onClearCache,
}: SectionProps & { cacheSize: string; onClearCache: () => void }) {
  return (
    <div className="space-y-5">
      <Heading>显示设置</Heading>
      <CheckboxRow
        id="show-thumbnail"
        label="显示文件缩略图"
        checked={form.showThumbnail}
        onChange={(showThumbnail) => update({ showThumbnail })}
        help="在文件列表中显示图片和视频缩略图。关闭可提升大文件夹加载性能。"
      />
      {form.showThumbnail && (
        <Field label="缩略图尺寸" help="小=40px，中=56px，大=72px。调整尺寸后保存并重新选择文件夹生效。">
          <div>
            <Choice label="缩略图尺寸" options={SIZES} value={form.thumbnailSize} onChange={(thumbnailSize) => update({ thumbnailSize })} />
          </div>
        </Field>
      )}
      <Heading>缓存管理</Heading>
      <Field label="缩略图缓存" help="缩略图缓存上限 1GB，超过后自动清理最早生成的文件。">
        <div className="flex items-center gap-3">
          <Button variant="outline" size="sm" onClick={onClearCache}>
            清理缓存
          </Button>
          <span className="text-sm text-muted-foreground" data-testid="cache-size">
            当前缓存: {cacheSize}
          </span>
        </div>
      </Field>
    </div>
  );
}

const THEMES = [
  { value: 'liubai', title: '留白', text: '默认中性灰，简洁纯粹', swatches: ['#0f172a', '#ffffff'] },
  { value: 'mudan', title: '暮靛', text: 'Slate + Indigo，柔和深邃', swatches: ['#6366f1', '#f1f5f9'] },
] as const;

export function LabSection({ form, update, buildTime, selfUpdate }: SectionProps & { buildTime: string; selfUpdate: boolean }) {
  return (
    <div className="space-y-5">
      <Heading>系统配色</Heading>
      <div role="radiogroup" aria-label="系统配色" className="grid grid-cols-2 gap-3">
        {THEMES.map((t) => {
          const chosen = form.theme === t.value;
          return (
            <button
              key={t.value}
              type="button"
              role="radio"
              aria-checked={chosen}
              onClick={() => update({ theme: t.value })}
              className={clsx(
                'relative rounded-lg border p-3 text-left transition-colors hover:bg-accent',
                chosen && 'border-primary ring-2 ring-primary',
              )}
            >
              {chosen && (
                <span className="absolute right-2 top-2 flex h-5 w-5 items-center justify-center rounded-full bg-primary text-primary-foreground">
                  <Check className="h-3 w-3" />
                </span>
              )}
              <span className="mb-2 flex gap-1">
                {t.swatches.map((c) => (
                  <span key={c} className="h-6 w-6 rounded border" style={{ backgroundColor: c }} />
                ))}
              </span>
              <span className="block text-sm font-medium">{t.title}</span>
              <span className="block text-xs text-muted-foreground">{t.text}</span>
            </button>
          );
        })}
      </div>
      <Heading>编译信息</Heading>
      <p className="text-sm" data-testid="build-time">
        编译时间：{buildTime || '—'}
      </p>
      <Heading>升级检查</Heading>
      {selfUpdate ? (
        <Field label="检查模式" help={updateModeHelp(form.updateMode)}>
          <div>
            <Choice label="检查模式" options={UPDATE_MODES} value={form.updateMode} onChange={(updateMode) => update({ updateMode })} />
          </div>
        </Field>
      ) : (
        <p className="text-sm text-muted-foreground" data-testid="updates-from-system">
          {UPDATES_FROM_SYSTEM}
        </p>
      )}
    </div>
  );
}

