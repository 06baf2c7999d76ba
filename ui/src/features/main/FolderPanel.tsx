import clsx from 'clsx';
import {
  ChevronDown,
  ChevronRight,
  Clock,
  Folder,
  FolderOpen,
  HardDrive,
  Image as ImageIcon,
  Monitor,
  Star,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type React from 'react';
import { invoke } from '../../lib/invoke';
import type { QuickAccessItem } from '../../lib/types';
import {
  buildRoot,
  hasExpander,
  isDriveRoot,
  listedPaths,
  refreshTree,
  toggleNode,
  treeKey,
  withChildren,
  type TreeNode,
} from './folderTree';
import { folderLabel } from './paths';

export interface FolderPanelProps {
  /** Root of the tree (folderPath). */
  rootPath: string;
  /** Bumped when the start-up restores the tree, so it is rebuilt even for the same root. */
  rootVersion: number;
  /** Bumped when shown listings may be out of date: they are listed again, open nodes stay open. */
  refreshVersion: number;
  selectedFolder: string;
  recent: readonly string[];
  favorites: readonly string[];
  expandedPaths: readonly string[];
  onOpenQuick: (path: string) => void;
  onOpenTree: (path: string) => void;
  onToggleFavorite: (path: string) => void;
  onExpandedChange: (expanded: string[]) => void;
}

export function FolderPanel(props: FolderPanelProps) {
  const { rootPath, rootVersion, refreshVersion, selectedFolder, recent, favorites, expandedPaths } = props;
  const [quick, setQuick] = useState<QuickAccessItem[]>([]);
  const [mountPoints, setMountPoints] = useState<ReadonlySet<string>>(new Set());
  const [tree, setTreeState] = useState<TreeNode | null>(null);
  // Toggles read and write these directly, so two quick toggles see each other.
  const treeRef = useRef<TreeNode | null>(null);
  const expandedRef = useRef(expandedPaths);
  useEffect(() => {
    expandedRef.current = expandedPaths;
  }, [expandedPaths]);
  const setTree = (next: TreeNode | null) => {
    treeRef.current = next;
    setTreeState(next);
  };

  useEffect(() => {
    invoke('get_special_folders').then(setQuick, (error) =>
      console.error('get_special_folders failed:', error),
    );
    // Mount points get the drive icon like "/" does.
    invoke('list_drives').then(
      (drives) => setMountPoints(new Set(drives.map((d) => d.path))),
      (error) => console.error('list_drives failed:', error),
    );
  }, []);

  useEffect(() => {
    if (!rootPath) {
      setTree(null);
      return;
    }
    let current = true;
    setTree(null);
    const label = `[树] list_directories ${rootPath}`;
    console.time(label);
    invoke('list_directories', { parentPath: rootPath }).then(
      (entries) => {
        console.timeEnd(label);
        if (current) setTree(buildRoot(rootPath, entries, expandedRef.current));
      },
      (error) => console.error('list_directories failed:', error),
    );
    return () => {
      current = false;
    };
  }, [rootPath, rootVersion]);

  useEffect(() => {
    const root = treeRef.current;
    if (refreshVersion === 0 || !root) return;
    let current = true;
    const paths = listedPaths(root);
    Promise.all(paths.map((path) => invoke('list_directories', { parentPath: path }))).then(
      (answers) => {
        const now = treeRef.current;
        if (!current || !now || now.path !== root.path) return;
        setTree(refreshTree(now, new Map(paths.map((path, i) => [path, answers[i]]))));
      },
      (error) => console.error('list_directories failed:', error),
    );
    return () => {
      current = false;
    };
    // Only a refresh asks; a new root lists itself above.
  }, [refreshVersion]);

  // The one tree row that Tab reaches; arrows move it.
  const [focusPath, setFocusPath] = useState<string | null>(null);
  const treeBox = useRef<HTMLDivElement>(null);
  const focusRow = (path: string) => {
    setFocusPath(path);
    const row = treeBox.current?.querySelector<HTMLElement>(`[data-tree-path="${CSS.escape(path)}"]`);
    row?.focus();
  };
  const onTreeKey = (event: React.KeyboardEvent, path: string) => {
    const root = treeRef.current;
    if (!root) return;
    const action = treeKey(root, path, event.key);
    if (!action) return;
    event.preventDefault();
    if (action.kind === 'focus') focusRow(action.path);
    else if (action.kind === 'toggle') toggle(action.path);
    else props.onOpenTree(action.path);
  };
  const tabStop =
    tree && focusPath && containsVisible(tree, focusPath)
      ? focusPath
      : tree && selectedFolder && containsVisible(tree, selectedFolder)
        ? selectedFolder
        : (tree?.path ?? null);

  const toggle = (path: string) => {
    const root = treeRef.current;
    if (!root) return;
    const expandedAtToggle = expandedRef.current;
    const result = toggleNode(root, path, expandedAtToggle);
    if (!result) return;
    setTree(result.tree);
    expandedRef.current = result.expanded;
    props.onExpandedChange(result.expanded);
    if (!result.needsListing) return;
    const label = `[树] list_directories ${path}`;
    console.time(label);
    invoke('list_directories', { parentPath: path }).then(
      (entries) => {
        console.timeEnd(label);
        const now = treeRef.current;
        // The root may have changed meanwhile; then this listing belongs to nobody.
        if (now && now.path === root.path) setTree(withChildren(now, path, entries, expandedAtToggle));
      },
      (error) => console.error('list_directories failed:', error),
    );
  };

  const favoriteSet = new Set(favorites);

  return (
    <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2 text-sm" data-testid="folder-panel">
      <Section icon={<Star className="h-3.5 w-3.5" />} title="快捷访问">
        {quick.map((item) => {
          const Icon = item.name === '桌面' ? Monitor : item.name === '图片' ? ImageIcon : Folder;
          return (
            <PanelRow
              key={`q:${item.path}`}
              active={item.path === selectedFolder}
              icon={<Icon className="h-4 w-4 shrink-0 text-muted-foreground" />}
              label={item.name}
              title={item.path}
              onClick={() => props.onOpenQuick(item.path)}
            />
          );
        })}
        {favorites.length > 0 && <div className="mx-2 my-1 border-t" />}
        {favorites.map((path) => (
          <PanelRow
            key={`f:${path}`}
            active={path === selectedFolder}
            icon={<Folder className="h-4 w-4 shrink-0 fill-yellow-400 text-yellow-500" />}
            label={folderLabel(path)}
            title={path}
            onClick={() => props.onOpenQuick(path)}
            trailing={
              <StarButton filled visibleAlways={false} title="取消收藏" onClick={() => props.onToggleFavorite(path)} />
            }
          />
        ))}
      </Section>

      {recent.length > 0 && (
        <Section icon={<Clock className="h-3.5 w-3.5" />} title="最近访问">
          {recent.map((path) => {
            const favorite = favoriteSet.has(path);
            return (
              <PanelRow
                key={`r:${path}`}
                active={path === selectedFolder}
                icon={<Folder className="h-4 w-4 shrink-0 fill-yellow-400 text-yellow-500" />}
                label={folderLabel(path)}
                title={path}
                onClick={() => props.onOpenTree(path)}
                trailing={
                  <StarButton
                    filled={favorite}
                    visibleAlways={favorite}
                    title={favorite ? '取消收藏' : '收藏'}
                    onClick={() => props.onToggleFavorite(path)}
                  />
                }
              />
            );
          })}
        </Section>
      )}

      {rootPath && (
        <Section icon={<FolderOpen className="h-3.5 w-3.5" />} title="当前文件夹">
          {tree ? (
            <div role="tree" aria-label="当前文件夹" ref={treeBox}>
            <TreeRows
              node={tree}
              level={0}
              selectedFolder={selectedFolder}
              mountPoints={mountPoints}
              onToggle={toggle}
              onOpen={props.onOpenTree}
              tabStop={tabStop}
              onKey={onTreeKey}
              onFocusRow={setFocusPath}
            />
            </div>
          ) : (
            <div className="px-2 py-1 text-xs text-muted-foreground">加载中...</div>
          )}
        </Section>
      )}
    </div>
  );
}

function containsVisible(node: TreeNode, path: string): boolean {
  if (node.path === path) return true;
  return node.isExpanded && node.children.some((child) => containsVisible(child, path));
}

function Section({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section className="mt-3">
      <h3 className="mb-1 flex items-center gap-1.5 px-2 text-xs font-medium text-muted-foreground">
        {icon}
        {title}
      </h3>
      <div className="flex flex-col">{children}</div>
    </section>
  );
}

function PanelRow({
  active,
  icon,
  label,
  title,
  onClick,
  trailing,
}: {
  active: boolean;
  icon: ReactNode;
  label: string;
  title: string;
  onClick: () => void;
  trailing?: ReactNode;
}) {
  return (
    <div
      role="button"
      tabIndex={0}
      title={title}
      data-active={active || undefined}
      onClick={onClick}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onClick();
        }
      }}
      className={clsx(
        'group flex h-7 cursor-pointer items-center gap-2 rounded-md px-2',
        active ? 'bg-accent font-medium text-accent-foreground' : 'hover:bg-accent/60',
      )}
    >
      {icon}
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {trailing}
    </div>
  );
}

function StarButton({
  filled,
  visibleAlways,
  title,
  onClick,
}: {
  filled: boolean;
  visibleAlways: boolean;
  title: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={clsx(
        'shrink-0 cursor-pointer rounded p-0.5 hover:bg-background',
        visibleAlways ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 focus-visible:opacity-100',
      )}
    >
      <Star className={clsx('h-3.5 w-3.5', filled ? 'fill-yellow-400 text-yellow-500' : 'text-muted-foreground')} />
    </button>
  );
}

function TreeRows({
  node,
  level,
  selectedFolder,
  mountPoints,
  onToggle,
  onOpen,
  tabStop,
  onKey,
  onFocusRow,
}: {
  node: TreeNode;
  level: number;
  selectedFolder: string;
  mountPoints: ReadonlySet<string>;
  onToggle: (path: string) => void;
  onOpen: (path: string) => void;
  tabStop: string | null;
  onKey: (event: React.KeyboardEvent, path: string) => void;
  onFocusRow: (path: string) => void;
}) {
  const Icon = isDriveRoot(node.path, mountPoints) ? HardDrive : node.isExpanded ? FolderOpen : Folder;
  const active = node.path === selectedFolder;
  return (
    <>
      <div
        data-tree-path={node.path}
        data-expanded={node.isExpanded}
        data-active={active || undefined}
        role="treeitem"
        aria-level={level + 1}
        aria-expanded={hasExpander(node) ? node.isExpanded : undefined}
        aria-selected={active}
        aria-label={node.name}
        tabIndex={node.path === tabStop ? 0 : -1}
        title={node.path}
        onKeyDown={(event) => {
          if (event.target === event.currentTarget) onKey(event, node.path);
        }}
        onFocus={(event) => {
          if (event.target === event.currentTarget) onFocusRow(node.path);
        }}
        onDoubleClick={() => onToggle(node.path)}
        className={clsx(
          'flex h-7 select-none items-center gap-1 rounded-md pr-2',
          active ? 'bg-accent font-medium text-accent-foreground' : 'hover:bg-accent/60',
        )}
        style={{ paddingLeft: level * 14 + 4 }}
      >
        {hasExpander(node) ? (
          <button
            type="button"
            tabIndex={-1}
            aria-label={node.isExpanded ? '折叠' : '展开'}
            className="flex h-4 w-4 shrink-0 cursor-pointer items-center justify-center rounded hover:bg-background"
            onClick={() => onToggle(node.path)}
            onDoubleClick={(event) => event.stopPropagation()}
          >
            {node.isExpanded ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
          </button>
        ) : (
          <span className="h-4 w-4 shrink-0" />
        )}
        <span
          className="flex min-w-0 flex-1 cursor-pointer items-center gap-1.5"
          onClick={(event) => {
            // The second click of a double click toggles; it must not list the folder again.
            if (event.detail > 1) return;
            onOpen(node.path);
          }}
        >
          <Icon className="h-4 w-4 shrink-0 text-muted-foreground" />
          <span className="truncate">{node.name}</span>
        </span>
      </div>
      {node.isExpanded &&
        node.children.map((child) => (
          <TreeRows
            key={child.path}
            node={child}
            level={level + 1}
            selectedFolder={selectedFolder}
            mountPoints={mountPoints}
            onToggle={onToggle}
            onOpen={onOpen}
            tabStop={tabStop}
            onKey={onKey}
            onFocusRow={onFocusRow}
          />
        ))}
    </>
  );
}
