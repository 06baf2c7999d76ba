import { folderLabel } from './paths';
import type { DirEntry } from '../../lib/types';

export interface TreeNode {
  name: string;
  path: string;
  children: TreeNode[];
  isLoaded: boolean;
  isExpanded: boolean;
}

function childNode(entry: DirEntry, expanded: ReadonlySet<string>): TreeNode {
  return { name: entry.name, path: entry.path, children: [], isLoaded: false, isExpanded: expanded.has(entry.path) };
}

/** Root of the tree: loaded and open, one closed-and-unlisted child per entry. */
export function buildRoot(folderPath: string, entries: readonly DirEntry[], expanded: readonly string[]): TreeNode {
  const open = new Set(expanded);
  return {
    name: folderLabel(folderPath),
    path: folderPath,
    children: entries.map((entry) => childNode(entry, open)),
    isLoaded: true,
    isExpanded: true,
  };
}

export function findNode(root: TreeNode, path: string): TreeNode | undefined {
  if (root.path === path) return root;
  for (const child of root.children) {
    const found = findNode(child, path);
    if (found) return found;
  }
  return undefined;
}

/** Copy of the tree with the node at `path` changed; untouched branches are shared. */
function updateNode(root: TreeNode, path: string, change: (node: TreeNode) => TreeNode): TreeNode {
  if (root.path === path) return change(root);
  let changed = false;
  const children = root.children.map((child) => {
    const next = updateNode(child, path, change);
    if (next !== child) changed = true;
    return next;
  });
  return changed ? { ...root, children } : root;
}

export interface ToggleResult {
  tree: TreeNode;
  expanded: string[];
  /** The node has not been listed yet: list it and hand the answer to `withChildren`. */
  needsListing: boolean;
}

/**
 * Toggle of the node at `path`. An unlisted node opens at once (whatever its
 * flag said) and asks for its listing; a listed one flips. The expanded list
 * gains or loses the path accordingly.
 */
export function toggleNode(tree: TreeNode, path: string, expanded: readonly string[]): ToggleResult | null {
  const node = findNode(tree, path);
  if (!node) return null;
  const opens = !node.isLoaded || !node.isExpanded;
  const nextExpanded = opens
    ? expanded.includes(path)
      ? [...expanded]
      : [...expanded, path]
    : expanded.filter((p) => p !== path);
  return {
    tree: updateNode(tree, path, (n) => ({ ...n, isExpanded: opens })),
    expanded: nextExpanded,
    needsListing: !node.isLoaded,
  };
}

/**
 * The listing of a node arrived: its children open exactly where the expanded
 * list (as it was when the toggle began) says so.
 */
export function withChildren(
  tree: TreeNode,
  path: string,
  entries: readonly DirEntry[],
  expandedAtToggle: readonly string[],
): TreeNode {
  const open = new Set(expandedAtToggle);
  return updateNode(tree, path, (n) => ({
    ...n,
    isLoaded: true,
    children: entries.map((entry) => childNode(entry, open)),
  }));
}

/** Whether the row shows an expander: it has children, or has not been listed. */
export function hasExpander(node: TreeNode): boolean {
  return node.children.length > 0 || !node.isLoaded;
}

/** "/" and mount points show the drive icon. */
export function isDriveRoot(path: string, mountPoints: ReadonlySet<string>): boolean {
  return path === '/' || mountPoints.has(path);
}

/** Paths of the nodes whose listing is shown: loaded and open, root first. */
export function listedPaths(root: TreeNode): string[] {
  const out: string[] = [];
  const walk = (node: TreeNode) => {
    if (!node.isLoaded || !node.isExpanded) return;
    out.push(node.path);
    node.children.forEach(walk);
  };
  walk(root);
  return out;
}

/**
 * The tree after fresh listings of some of its nodes: a node listed again
 * gets one child per entry, keeping what a child that was already there knew
 * (its listing and whether it is open); children that are gone go.
 */
export function refreshTree(root: TreeNode, listings: ReadonlyMap<string, readonly DirEntry[]>): TreeNode {
  const walk = (node: TreeNode): TreeNode => {
    const entries = listings.get(node.path);
    if (!entries) {
      if (node.children.length === 0) return node;
      return { ...node, children: node.children.map(walk) };
    }
    const known = new Map(node.children.map((child) => [child.path, child]));
    const children = entries.map((entry) => {
      const old = known.get(entry.path);
      return old ? walk(old) : { name: entry.name, path: entry.path, children: [], isLoaded: false, isExpanded: false };
    });
    return { ...node, children };
  };
  return walk(root);
}

/** The rows shown, top down: the root and the children of every open node. */
export function visibleNodes(root: TreeNode): { node: TreeNode; parent: string | null }[] {
  const out: { node: TreeNode; parent: string | null }[] = [];
  const walk = (node: TreeNode, parent: string | null) => {
    out.push({ node, parent });
    if (node.isExpanded) for (const child of node.children) walk(child, node.path);
  };
  walk(root, null);
  return out;
}

export type TreeKeyAction =
  | { kind: 'focus'; path: string }
  | { kind: 'toggle'; path: string }
  | { kind: 'open'; path: string }
  | null;

/** What a key does in the tree with the row at `path` focused. */
export function treeKey(root: TreeNode, path: string, key: string): TreeKeyAction {
  const rows = visibleNodes(root);
  const at = rows.findIndex((row) => row.node.path === path);
  if (at < 0) return null;
  const { node, parent } = rows[at];
  switch (key) {
    case 'ArrowDown':
      return at + 1 < rows.length ? { kind: 'focus', path: rows[at + 1].node.path } : null;
    case 'ArrowUp':
      return at > 0 ? { kind: 'focus', path: rows[at - 1].node.path } : null;
    case 'Home':
      return { kind: 'focus', path: rows[0].node.path };
    case 'End':
      return { kind: 'focus', path: rows[rows.length - 1].node.path };
    case 'ArrowRight':
      if (!node.isExpanded && hasExpander(node)) return { kind: 'toggle', path };
      return node.isExpanded && node.children.length > 0 ? { kind: 'focus', path: node.children[0].path } : null;
    case 'ArrowLeft':
      if (node.isExpanded && hasExpander(node)) return { kind: 'toggle', path };
      return parent !== null ? { kind: 'focus', path: parent } : null;
    case 'Enter':
      return { kind: 'open', path };
    default:
      return null;
  }
}
