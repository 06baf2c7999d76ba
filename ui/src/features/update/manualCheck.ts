import { errorText } from '../../lib/invoke';
import type { UpdateInfo } from '../../lib/types';
import { runUpdateCheck, type UpdateCheckDeps } from './check';
import { isNewer } from './version';

export type CheckState = 'idle' | 'checking' | 'has-update' | 'latest' | 'error';

export interface ManualCheckResult {
  state: Exclude<CheckState, 'idle' | 'checking'>;
  errorText: string;
  /** The shared update information to set; undefined leaves it as it is. */
  updateInfo?: UpdateInfo | null;
}

export const NO_SERVER_TEXT = '无法连接到更新服务器';

/**
 * The about section's "检查更新". When nothing answers, the check runs once
 * more to collect the lines it logs, so the user sees why.
 */
export async function manualUpdateCheck(
  mode: string,
  currentVersion: string,
  deps: UpdateCheckDeps = {},
): Promise<ManualCheckResult> {
  try {
    const info = await runUpdateCheck(mode, deps);
    if (info && currentVersion && isNewer(currentVersion, info.version)) {
      return { state: 'has-update', errorText: '', updateInfo: info };
    }
    if (info) return { state: 'latest', errorText: '', updateInfo: null };
    const log = deps.logError ?? console.error;
    const lines: string[] = [];
    await runUpdateCheck(mode, {
      ...deps,
      logError: (...parts) => {
        lines.push(parts.map((p) => (typeof p === 'string' ? p : errorText(p))).join(' '));
        log(...parts);
      },
    });
    return { state: 'error', errorText: lines.length ? lines.join('\n') : NO_SERVER_TEXT };
  } catch (e) {
    return { state: 'error', errorText: errorText(e) };
  }
}
