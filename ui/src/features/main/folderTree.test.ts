import { describe, expect, it } from 'vitest';
import type { DirEntry } from '../../lib/types';
import {
  buildRoot,
  findNode,
  hasExpander,
  isDriveRoot,
  listedPaths,
  refreshTree,
  toggleNode,
  treeKey,
  withChildren,
  type TreeNode,
} from './folderTree';

const dir = (path: string): DirEntry => ({ name: path.slice(path.lastIndexOf('/') + 1), path, is_dir: true });

function tree(expanded: string[] = []): TreeNode {
  return buildRoot('/p', [dir('/p/a'), dir('/p/b')], expanded);
}

describe('buildRoot', () => {
  it('is loaded and open, children closed and unlisted unless in the expanded list', () => {
    const root = tree(['/p/b', '/elsewhere']);
    expect(root).toMatchObject({ name: 'p', path: '/p', isLoaded: true, isExpanded: true });
    expect(root.children.map((c) => [c.path, c.isExpanded, c.isLoaded, c.children.length])).toEqual([
      ['/p/a', false, false, 0],
      ['/p/b', true, false, 0],
    ]);
  });

  it('labels the root "/" with its whole path', () => {
    expect(buildRoot('/', [dir('/home')], []).name).toBe('/');
  });
});

describe('toggleNode', () => {
  it.each([
    {
      name: 'an unlisted closed node opens and asks for its listing',
      expanded: [],
      path: '/p/a',
      want: { open: true, expanded: ['/p/a'], listing: true },
    },
    {
      name: 'an unlisted node restored open stays open, listed once, not added twice',
      expanded: ['/p/b'],
      path: '/p/b',
      want: { open: true, expanded: ['/p/b'], listing: true },
    },
    {
      name: 'the loaded open root closes and leaves the list',
      expanded: ['/p', '/x'],
      path: '/p',
      want: { open: false, expanded: ['/x'], listing: false },
    },
  ])('$name', ({ expanded, path, want }) => {
    const result = toggleNode(tree(expanded), path, expanded)!;
    expect(findNode(result.tree, path)!.isExpanded).toBe(want.open);
    expect(result.expanded).toEqual(want.expanded);
    expect(result.needsListing).toBe(want.listing);
  });

  it('flips a listed node and keeps the list in step', () => {
    let root = withChildren(tree(), '/p/a', [dir('/p/a/x')], []);
    let expanded = ['/q'];
    const closed = findNode(root, '/p/a')!;
    expect(closed.isExpanded).toBe(false);

    let step = toggleNode(root, '/p/a', expanded)!;
    expect(step.needsListing).toBe(false);
    expect(findNode(step.tree, '/p/a')!.isExpanded).toBe(true);
    expect(step.expanded).toEqual(['/q', '/p/a']);
    root = step.tree;
    expanded = step.expanded;

    step = toggleNode(root, '/p/a', expanded)!;
    expect(findNode(step.tree, '/p/a')!.isExpanded).toBe(false);
    expect(step.expanded).toEqual(['/q']);
  });

  it('unknown paths change nothing', () => {
    expect(toggleNode(tree(), '/nowhere', [])).toBeNull();
  });

  it('leaves the input tree untouched and shares untouched branches', () => {
    const root = tree();
    const result = toggleNode(root, '/p/a', [])!;
    expect(findNode(root, '/p/a')!.isExpanded).toBe(false);
    expect(result.tree.children[1]).toBe(root.children[1]);
  });
});

describe('withChildren', () => {
  it('opens children that were in the expanded list when the toggle began', () => {
    const start = tree();
    const toggled = toggleNode(start, '/p/a', ['/p/a/y'])!;
    const listed = withChildren(toggled.tree, '/p/a', [dir('/p/a/x'), dir('/p/a/y')], ['/p/a/y']);
    const a = findNode(listed, '/p/a')!;
    expect(a.isLoaded).toBe(true);
    expect(a.isExpanded).toBe(true);
    expect(a.children.map((c) => [c.path, c.isExpanded])).toEqual([
      ['/p/a/x', false],
      ['/p/a/y', true],
    ]);
  });

  it('a node listed empty shows no expander; an unlisted one does', () => {
    const listed = withChildren(tree(), '/p/a', [], []);
    expect(hasExpander(findNode(listed, '/p/a')!)).toBe(false);
    expect(hasExpander(findNode(listed, '/p/b')!)).toBe(true);
  });
});

describe('isDriveRoot', () => {
  it.each([
    ['/', true],
    ['/media/usb', true],
    ['/media', false],
    ['/media/usb/photos', false],
  ])('%s -> %s', (path, want) => {
    expect(isDriveRoot(path, new Set(['/', '/media/usb']))).toBe(want);
  });
});

describe('refreshing the tree', () => {
  it('lists shown nodes again, keeps what known children knew, adds new ones and drops gone ones', () => {
    let root = tree(['/p/a']);
    root = withChildren(root, '/p/a', [dir('/p/a/x')], ['/p/a']);
    expect(listedPaths(root)).toEqual(['/p', '/p/a']);
    const fresh = refreshTree(
      root,
      new Map([
        ['/p', [dir('/p/2024'), dir('/p/a')]],
        ['/p/a', [dir('/p/a/x'), dir('/p/a/y')]],
      ]),
    );
    expect(fresh.children.map((c) => c.path)).toEqual(['/p/2024', '/p/a']);
    const a = findNode(fresh, '/p/a')!;
    expect([a.isLoaded, a.isExpanded, a.children.map((c) => c.path)]).toEqual([true, true, ['/p/a/x', '/p/a/y']]);
    expect(findNode(fresh, '/p/2024')).toMatchObject({ isLoaded: false, isExpanded: false });
  });
});

describe('keys in the tree', () => {
  // /p open with a (open, listed: a/x) and b (closed, unlisted)
  const root = withChildren(tree(['/p/a']), '/p/a', [dir('/p/a/x')], ['/p/a']);
  it.each([
    { at: '/p', key: 'ArrowDown', want: { kind: 'focus', path: '/p/a' } },
    { at: '/p/a', key: 'ArrowDown', want: { kind: 'focus', path: '/p/a/x' } },
    { at: '/p/a/x', key: 'ArrowDown', want: { kind: 'focus', path: '/p/b' } },
    { at: '/p/b', key: 'ArrowDown', want: null },
    { at: '/p/b', key: 'ArrowUp', want: { kind: 'focus', path: '/p/a/x' } },
    { at: '/p/b', key: 'ArrowRight', want: { kind: 'toggle', path: '/p/b' } },
    { at: '/p/a', key: 'ArrowRight', want: { kind: 'focus', path: '/p/a/x' } },
    { at: '/p/a', key: 'ArrowLeft', want: { kind: 'toggle', path: '/p/a' } },
    { at: '/p/a/x', key: 'ArrowLeft', want: { kind: 'focus', path: '/p/a' } },
    { at: '/p/b', key: 'ArrowLeft', want: { kind: 'focus', path: '/p' } },
    { at: '/p/a/x', key: 'Home', want: { kind: 'focus', path: '/p' } },
    { at: '/p', key: 'End', want: { kind: 'focus', path: '/p/b' } },
    { at: '/p/a', key: 'Enter', want: { kind: 'open', path: '/p/a' } },
    { at: '/p/a', key: 'x', want: null },
  ])('$key at $at', ({ at, key, want }) => {
    expect(treeKey(root, at, key)).toEqual(want);
  });
});
