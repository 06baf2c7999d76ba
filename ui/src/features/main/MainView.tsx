import { FolderOpen } from 'lucide-react';
import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';
import { MainLayout } from './MainLayout';

export default function MainView() {
  const { activeTab, setActiveTab, folderPath } = useAppState();
  return (
    <MainLayout
      tabs={
        <>
          <Button size="sm" variant={activeTab === 'rename' ? 'default' : 'ghost'} onClick={() => setActiveTab('rename')}>
            重命名
          </Button>
          <Button size="sm" variant={activeTab === 'archive' ? 'default' : 'ghost'} onClick={() => setActiveTab('archive')}>
            归档
          </Button>
        </>
      }
      tabControls={null}
      left={
        <div className="p-3">
          <Button variant="outline" className="w-full">
            <FolderOpen className="h-4 w-4" />
            选择文件夹
          </Button>
        </div>
      }
      pathBar={
        <div className="flex h-10 shrink-0 items-center border-b px-3 text-sm text-muted-foreground">
          {folderPath || '未选择文件夹'}
        </div>
      }
      content={
        <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">
          {folderPath ? '该文件夹下无文件' : '请从左侧选择文件夹'}
        </div>
      }
    />
  );
}
