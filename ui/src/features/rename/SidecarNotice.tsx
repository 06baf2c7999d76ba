import { useState } from 'react';
import { cfg } from '../../app/AppProvider';
import { Button } from '../../components/Button';
import type { AppConfig, FileInfo } from '../../lib/types';

/** Whether a list has a file without a capture time whose export JSON goes along with it. */
export function hasSidecarTimes(files: readonly FileInfo[]): boolean {
  return files.some((f) => f.date_taken === null && f.companions?.some((c) => c.toLowerCase().endsWith('.json')));
}

// Said once per run of the program, whatever folder shows it.
let said = false;

/** Offers, once, to read capture times from export JSON files when a folder holds them and the setting is off. */
export function SidecarNotice({
  files,
  config,
  saveConfig,
  onTurnedOn,
}: {
  files: readonly FileInfo[];
  config: AppConfig;
  saveConfig: (patch: Partial<AppConfig>) => Promise<void>;
  onTurnedOn: () => void;
}) {
  const [, setClosed] = useState(false);
  if (said || cfg(config, 'read_sidecar_times') || !hasSidecarTimes(files)) return null;
  const close = () => {
    said = true;
    setClosed(true);
  };
  const turnOn = () => {
    close();
    saveConfig({ read_sidecar_times: true })
      .then(onTurnedOn)
      .catch((error) => console.error('set_config failed:', error));
  };
  return (
    <div
      role="status"
      className="fixed bottom-12 left-1/2 z-40 flex max-w-xl -translate-x-1/2 items-center gap-3 rounded-md border bg-background px-4 py-2 text-sm shadow-lg"
    >
      <span>此文件夹中有导出时附带的 JSON 文件，其中记有照片的拍摄时间。是否读取这些时间？</span>
      <Button size="sm" onClick={turnOn}>
        读取
      </Button>
      <Button size="sm" variant="ghost" onClick={close}>
        不用了
      </Button>
    </div>
  );
}
