import { useEffect } from 'react';
import { AppProvider, useAppState } from './app/AppProvider';
import { DialogProvider } from './app/dialogs';
import MainView from './features/main/MainView';
import SettingsView from './features/settings/SettingsView';

function Root() {
  const { activeTab, config } = useAppState();

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', config.theme || 'liubai');
  }, [config.theme]);

  useEffect(() => {
    const suppress = (event: MouseEvent) => event.preventDefault();
    document.addEventListener('contextmenu', suppress);
    return () => document.removeEventListener('contextmenu', suppress);
  }, []);

  // Switching views unmounts the other one, so its state starts afresh.
  return activeTab === 'settings' ? <SettingsView /> : <MainView />;
}

export default function App() {
  return (
    <AppProvider>
      <DialogProvider>
        <Root />
      </DialogProvider>
    </AppProvider>
  );
}
