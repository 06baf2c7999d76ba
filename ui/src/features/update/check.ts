import { invoke as backendInvoke, errorText, inProgramWindow } from '../../lib/invoke';
import { BUILD_VALUES } from '../../lib/buildValues';
import type { CommandArgs } from '../../lib/commands';
import type { UpdateInfo } from '../../lib/types';
import { isNewer } from './version';

export const MANIFEST_PATH = '/tidelark/version.json';

export interface UpdateBases {
  public: string;
  local: string;
}

export interface UpdateCheckDeps {
  invoke?: (cmd: 'check_remote_version', args: CommandArgs<'check_remote_version'>) => Promise<unknown>;
  now?: () => number;
  logError?: (...parts: unknown[]) => void;
  bases?: UpdateBases;
  /** whether this build updates itself (default: the build value) */
  selfUpdate?: boolean;
}

const BASES_OVERRIDE_KEY = 'tidelark.updateBases';

/**
 * The two base addresses fixed by the build. Pages served by the dev server
 * (browser tests) may point them elsewhere through localStorage; the program's
 * own window never reads that override.
 */
export function updateBases(): UpdateBases {
  const built: UpdateBases = {
    public: import.meta.env.VITE_PUBLIC_UPDATE_BASE ?? '',
    local: import.meta.env.VITE_LOCAL_UPDATE_BASE ?? '',
  };
  if (typeof window === 'undefined' || inProgramWindow()) return built;
  try {
    const raw = window.localStorage?.getItem(BASES_OVERRIDE_KEY);
    if (!raw) return built;
    const o: unknown = JSON.parse(raw);
    if (typeof o !== 'object' || o === null) return built;
    const { public: pub, local } = o as Record<string, unknown>;
    return {
      public: typeof pub === 'string' ? pub : built.public,
      local: typeof local === 'string' ? local : built.local,
    };
  } catch {
    return built;
  }
}

/**
 * A manifest offers an update only when it names a version and an installer;
 * anything else the endpoint serves counts as a failed check.
 */
function toUpdateInfo(manifest: unknown): UpdateInfo {
  const m = (typeof manifest === 'object' && manifest !== null ? manifest : {}) as Record<string, unknown>;
  if (typeof m.version !== 'string' || typeof m.downloadUrl !== 'string') {
    throw new Error('更新信息格式错误');
  }
  const info: UpdateInfo = { version: m.version, downloadUrl: m.downloadUrl };
  if (typeof m.releaseNotes === 'string') info.releaseNotes = m.releaseNotes;
  return info;
}

/**
 * Asks the endpoints the mode selects; answers the newest offer, or null.
 * A build that does not update itself asks nothing.
 */
export async function runUpdateCheck(mode: string, deps: UpdateCheckDeps = {}): Promise<UpdateInfo | null> {
  if (!(deps.selfUpdate ?? BUILD_VALUES.selfUpdate)) return null;
  const call = deps.invoke ?? backendInvoke;
  const log = deps.logError ?? console.error;
  const bases = deps.bases ?? updateBases();
  const t = (deps.now ?? Date.now)();
  const address = (base: string) => `${base}${MANIFEST_PATH}?t=${t}`;
  const check = async (url: string) => toUpdateInfo(await call('check_remote_version', { url }));

  if (mode === 'public' || mode === 'local') {
    const url = address(mode === 'public' ? bases.public : bases.local);
    try {
      return await check(url);
    } catch (e) {
      log(`[update] ${mode} check failed:`, errorText(e));
      return null;
    }
  }

  const urls = [address(bases.public), address(bases.local)];
  const outcomes = await Promise.allSettled(urls.map(check));
  let best: UpdateInfo | null = null;
  outcomes.forEach((o, i) => {
    if (o.status === 'fulfilled') {
      if (!best || isNewer(best.version, o.value.version)) best = o.value;
    } else {
      log(`[update] check failed for ${urls[i]}:`, errorText(o.reason));
    }
  });
  return best;
}
