import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';

// Stand-in until the settings view lands; keeps the frame's import working.
export default function SettingsView() {
  const { setActiveTab } = useAppState();
  return (
    <div className="flex h-full flex-col gap-4 p-6">
      <Button variant="outline" className="self-start" onClick={() => setActiveTab('rename')}>
        返回
      </Button>
    </div>
  );
}
