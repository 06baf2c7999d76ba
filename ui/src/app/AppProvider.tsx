import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { INITIAL_CONFIG } from '../lib/config';
import { saveWholeConfig } from '../lib/configWrites';
import type { ActiveTab, AppConfig, UpdateInfo } from '../lib/types';

export { cfg, CONFIG_DEFAULTS, INITIAL_CONFIG } from '../lib/config';

export interface AppState {
  folderPath: string;
  setFolderPath: (path: string) => void;
  activeTab: ActiveTab;
  setActiveTab: (tab: ActiveTab) => void;
  config: AppConfig;
  setConfig: (config: AppConfig) => void;
  updateInfo: UpdateInfo | null;
  setUpdateInfo: (info: UpdateInfo | null) => void;
  /**
   * Saves the whole settings copy with `patch` applied (recent folders, last
   * folder and favourites re-read from the store first) and makes the saved
   * record the copy. Rejects with the backend's error; the copy then keeps
   * only the patch.
   */
  saveConfig: (patch: Partial<AppConfig>) => Promise<void>;
}

const AppContext = createContext<AppState | null>(null);

export function AppProvider({ children }: { children: ReactNode }) {
  const [folderPath, setFolderPath] = useState('');
  const [activeTab, setActiveTab] = useState<ActiveTab>('rename');
  const [config, setConfigState] = useState<AppConfig>(INITIAL_CONFIG);
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);
  // Saves started in one event must see each other's changes, not the copy of
  // the last render.
  const configRef = useRef(config);

  const setConfig = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfigState(next);
  }, []);

  const saveConfig = useCallback(
    async (patch: Partial<AppConfig>) => {
      setConfig({ ...configRef.current, ...patch });
      const saved = await saveWholeConfig(configRef.current, patch);
      setConfig({ ...configRef.current, ...pickStoreOwned(saved) });
    },
    [setConfig],
  );

  const value = useMemo<AppState>(
    () => ({
      folderPath,
      setFolderPath,
      activeTab,
      setActiveTab,
      config,
      setConfig,
      updateInfo,
      setUpdateInfo,
      saveConfig,
    }),
    [folderPath, activeTab, config, updateInfo, setConfig, saveConfig],
  );

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

function pickStoreOwned(saved: AppConfig): Partial<AppConfig> {
  return {
    recent_folders: saved.recent_folders,
    last_folder: saved.last_folder,
    favorite_folders: saved.favorite_folders,
  };
}

export function useAppState(): AppState {
  const state = useContext(AppContext);
  if (!state) throw new Error('useAppState must be used within AppProvider');
  return state;
}
