import type { AppConfig } from './types';

/** The settings copy used until get_config answers. */
export const INITIAL_CONFIG: AppConfig = {
  exif_provider: 'builtin',
  exiftool_path: null,
  recent_folders: [],
  favorite_folders: [],
  time_tolerance_seconds: 2,
  prefer_date_taken: false,
  date_format: 'YYYY-MM-DD HHmmss',
  duplicate_suffix: '(c)',
  show_thumbnail: true,
  thumbnail_size: 'medium',
  theme: 'liubai',
  update_mode: 'dual',
};

/** What the views read where the copy lacks a key. */
export const CONFIG_DEFAULTS = {
  time_tolerance_seconds: 2,
  prefer_date_taken: false,
  old_3gp_utc: true,
  select_earlier: true,
  show_thumbnail: true,
  thumbnail_size: 'medium',
  date_format: 'YYYY-MM-DD HHmmss',
  duplicate_suffix: '(c)',
  theme: 'liubai',
  update_mode: 'dual',
  include_raw_files: false,
  keep_companions: true,
  read_sidecar_times: false,
} as const;

type Defaults = typeof CONFIG_DEFAULTS;
export type DefaultedKey = keyof Defaults;
type Widen<T> = T extends string ? string : T extends number ? number : T extends boolean ? boolean : T;

/** A settings value, or its default when the copy lacks it. */
export function cfg<K extends DefaultedKey>(config: AppConfig, key: K): Widen<Defaults[K]> {
  const value = config[key];
  return (value ?? CONFIG_DEFAULTS[key]) as Widen<Defaults[K]>;
}
