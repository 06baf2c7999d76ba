import { describe, expect, it } from 'vitest';
import { INITIAL_CONFIG } from '../../lib/config';
import type { AppConfig } from '../../lib/types';
import { formFromConfig, formPatch, hasUnsavedChanges, toleranceFromInput, updateModeHelp } from './form';

const stored: AppConfig = {
  exif_provider: 'exiftool',
  exiftool_path: '/opt/exiftool',
  last_folder: '/a',
  last_selected_folder: '/a/b',
  expanded_paths: ['/a'],
  recent_folders: ['/a'],
  favorite_folders: [],
  time_tolerance_seconds: 7,
  prefer_date_taken: true,
  date_format: 'YYYYMMDD',
  duplicate_suffix: '_c',
  old_3gp_utc: false,
  select_earlier: false,
  show_thumbnail: false,
  thumbnail_size: 'large',
  theme: 'mudan',
  update_mode: 'local',
  include_raw_files: true,
  keep_companions: false,
  read_sidecar_times: true,
};

describe('settings form', () => {
  it('fills every field from a stored record and saves it back unchanged', () => {
    const form = formFromConfig(stored);
    expect(form).toEqual({
      reader: 'exiftool',
      exiftoolPath: '/opt/exiftool',
      tolerance: 7,
      preferTaken: true,
      old3gpLocal: true,
      selectEarlier: false,
      showThumbnail: false,
      thumbnailSize: 'large',
      dateFormat: 'YYYYMMDD',
      duplicateSuffix: '_c',
      theme: 'mudan',
      updateMode: 'local',
      includeRaw: true,
      keepCompanions: false,
      readSidecarTimes: true,
    });
    expect({ ...stored, ...formPatch(form) }).toEqual(stored);
  });

  it('fills defaults where the copy lacks keys: 3GP box clear, earlier box ticked', () => {
    const form = formFromConfig(INITIAL_CONFIG);
    expect(form).toMatchObject({ exiftoolPath: '', tolerance: 2, old3gpLocal: false, selectEarlier: true, theme: 'liubai', updateMode: 'dual', includeRaw: false, keepCompanions: true, readSidecarTimes: false });
    expect(formPatch(form)).toMatchObject({ old_3gp_utc: true, exiftool_path: null, include_raw_files: false, keep_companions: true, read_sidecar_times: false });
  });

  it.each([
    [{ old3gpLocal: true }, { old_3gp_utc: false }],
    [{ old3gpLocal: false }, { old_3gp_utc: true }],
    [{ exiftoolPath: '' }, { exiftool_path: null }],
    [{ includeRaw: false }, { include_raw_files: false }],
    [{ includeRaw: true }, { include_raw_files: true }],
    [{ keepCompanions: true }, { keep_companions: true }],
    [{ keepCompanions: false }, { keep_companions: false }],
    [{ exiftoolPath: ' ' }, { exiftool_path: ' ' }],
  ])('%j saves %j', (change, expected) => {
    expect(formPatch({ ...formFromConfig(stored), ...change })).toMatchObject(expected);
  });

  it.each([
    ['', 0],
    ['0', 0],
    ['60', 60],
    ['75', 75],
    ['2.5', 2.5],
  ])('tolerance field %j gives %d', (text, value) => {
    expect(toleranceFromInput(text)).toBe(value);
  });

  it.each([
    ['dual', '同时请求公网和内网，取版本号更高的结果（推荐）'],
    ['public', '只请求公网更新地址'],
    ['local', '只请求内网更新地址'],
  ])('update mode %s is explained', (mode, help) => {
    expect(updateModeHelp(mode)).toBe(help);
  });
});

describe('unsaved changes', () => {
  const saved: AppConfig = { ...stored, date_format: 'YYYYMMDD' };
  it.each([
    { what: 'the form as saved', change: {}, unsaved: false },
    { what: 'a changed name format', change: { dateFormat: 'YYYY' }, unsaved: true },
    { what: 'a box turned over', change: { showThumbnail: !formFromConfig(stored).showThumbnail }, unsaved: true },
    { what: 'the ExifTool path emptied', change: { exiftoolPath: '' }, unsaved: true },
  ])('$what: $unsaved', ({ change, unsaved }) => {
    expect(hasUnsavedChanges({ ...formFromConfig(saved), ...change }, saved)).toBe(unsaved);
  });
});
