import { cfg } from '../../lib/config';
import type { AppConfig } from '../../lib/types';

export interface SettingsForm {
  reader: string;
  exiftoolPath: string;
  tolerance: number;
  preferTaken: boolean;
  /** "3GP利旧模式": ticked means old 3GP times are local, not UTC. */
  old3gpLocal: boolean;
  selectEarlier: boolean;
  showThumbnail: boolean;
  thumbnailSize: string;
  dateFormat: string;
  duplicateSuffix: string;
  theme: string;
  updateMode: string;
  /** "列出 RAW 照片": the scan also lists RAW photos and heif, hif, avif. */
  includeRaw: boolean;
  /** Sidecars, RAW twins and Live Photo movies go wherever their main file goes. */
  keepCompanions: boolean;
  /** A file without a capture time of its own takes the one of its export JSON file. */
  readSidecarTimes: boolean;
}

export function formFromConfig(c: AppConfig): SettingsForm {
  return {
    reader: c.exif_provider,
    exiftoolPath: c.exiftool_path ?? '',
    tolerance: cfg(c, 'time_tolerance_seconds'),
    preferTaken: cfg(c, 'prefer_date_taken'),
    old3gpLocal: !cfg(c, 'old_3gp_utc'),
    selectEarlier: cfg(c, 'select_earlier'),
    showThumbnail: cfg(c, 'show_thumbnail'),
    thumbnailSize: cfg(c, 'thumbnail_size'),
    dateFormat: cfg(c, 'date_format'),
    duplicateSuffix: cfg(c, 'duplicate_suffix'),
    theme: cfg(c, 'theme'),
    updateMode: cfg(c, 'update_mode'),
    includeRaw: cfg(c, 'include_raw_files'),
    keepCompanions: cfg(c, 'keep_companions'),
    readSidecarTimes: cfg(c, 'read_sidecar_times'),
  };
}

/**
 * The keys Save writes from the form. An empty ExifTool path is stored as
 * "none set" (null), which is what leaving the key out of the record gives.
 */
export function formPatch(f: SettingsForm): Partial<AppConfig> {
  return {
    exif_provider: f.reader,
    exiftool_path: f.exiftoolPath === '' ? null : f.exiftoolPath,
    time_tolerance_seconds: f.tolerance,
    prefer_date_taken: f.preferTaken,
    old_3gp_utc: !f.old3gpLocal,
    select_earlier: f.selectEarlier,
    show_thumbnail: f.showThumbnail,
    thumbnail_size: f.thumbnailSize,
    theme: f.theme,
    update_mode: f.updateMode,
    date_format: f.dateFormat,
    duplicate_suffix: f.duplicateSuffix,
    include_raw_files: f.includeRaw,
    keep_companions: f.keepCompanions,
    read_sidecar_times: f.readSidecarTimes,
  };
}

/** Whether the form holds changes that Save has not written into `saved`. */
export function hasUnsavedChanges(form: SettingsForm, saved: AppConfig): boolean {
  const now = formPatch(form);
  const stored = formPatch(formFromConfig(saved));
  return (Object.keys(now) as (keyof AppConfig)[]).some((key) => now[key] !== stored[key]);
}

/** The typed tolerance, unchanged; an emptied field counts as 0. */
export function toleranceFromInput(text: string): number {
  return text === '' ? 0 : Number(text);
}

export const UPDATE_MODES = [
  { value: 'dual', label: '并发优选', help: '同时请求公网和内网，取版本号更高的结果（推荐）' },
  { value: 'public', label: '公网优先', help: '只请求公网更新地址' },
  { value: 'local', label: '内网优先', help: '只请求内网更新地址' },
] as const;

export function updateModeHelp(mode: string): string {
  return UPDATE_MODES.find((m) => m.value === mode)?.help ?? '';
}
