import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../../lib/types';
import { currentFolder, initialMainState, mainReducer, type MainAction, type MainState } from './mainState';

const file = (name: string, folder = '/f'): FileInfo => ({
  path: `${folder}/${name}`,
  name,
  size: 1,
  ext: name.slice(name.lastIndexOf('.') + 1),
  date_taken: null,
  date_taken_source: null,
  date_created: null,
  date_modified: '2024-01-02 03:04:05',
});

const run = (actions: MainAction[], from: MainState = initialMainState()) => actions.reduce(mainReducer, from);
const ticked = (state: MainState) => [...state.list.selection].sort();

const listed = (files: FileInfo[], folder = '/f'): MainAction => ({ type: 'listed', folder, files, ticks: 'all', dropEdits: true });
const edited = (path: string, text: string): MainAction[] => [
  { type: 'startEdit', path, plannedName: 'planned.jpg' },
  { type: 'editText', text },
  { type: 'commitEdit', leaving: false },
];

describe('opening folders', () => {
  it.each([
    { by: 'picker' as const, expanded: [], treeBump: 1 },
    { by: 'tree' as const, expanded: ['/keep'], treeBump: 0 },
    { by: 'quick' as const, expanded: ['/keep'], treeBump: 0 },
  ])('$by: selected folder, recent first, expanded $expanded', ({ by, expanded, treeBump }) => {
    const start = run([{ type: 'restored', recent: ['/a', '/b'], selectedFolder: '/a', expanded: ['/keep'] }]);
    const state = mainReducer(start, { type: 'folderOpened', folder: '/b', by });
    expect(state.folders.selectedFolder).toBe('/b');
    expect(state.folders.recent).toEqual(['/b', '/a']);
    expect(state.folders.expanded).toEqual(expanded);
    expect(state.folders.treeVersion).toBe(start.folders.treeVersion + treeBump);
  });

  it('a quick-access entry with an empty path is not remembered', () => {
    const state = run([{ type: 'folderOpened', folder: '', by: 'quick' }]);
    expect(state.folders.recent).toEqual([]);
  });

  it('restoring keeps five recent folders', () => {
    const state = run([{ type: 'restored', recent: ['1', '2', '3', '4', '5', '6', '7'], selectedFolder: null, expanded: null }]);
    expect(state.folders.recent).toEqual(['1', '2', '3', '4', '5']);
    expect(currentFolder(state, '/root')).toBe('/root');
  });
});

describe('lists', () => {
  it('a new list ticks every file and keeps the hand-made names and time choices of the files still there', () => {
    const state = run([
      listed([file('a.jpg'), file('b.jpg')]),
      { type: 'timeChoice', path: '/f/a.jpg', choice: 'modified' },
      { type: 'timeChoice', path: '/f/b.jpg', choice: 'taken' },
      ...edited('/f/a.jpg', 'x.jpg'),
      ...edited('/f/b.jpg', 'y.jpg'),
      listed([file('a.jpg'), file('c.jpg')]),
    ]);
    expect(ticked(state)).toEqual(['/f/a.jpg', '/f/c.jpg']);
    expect([...state.rename.manualNames]).toEqual([['/f/a.jpg', 'x.jpg']]);
    expect([...state.rename.timeChoices]).toEqual([['/f/a.jpg', 'modified']]);
    expect(state.list.listVersion).toBe(2);
  });

  it('another folder shows no rows of the one left, and a late answer of that one is dropped', () => {
    const shown = run([listed([file('a.jpg')]), ...edited('/f/a.jpg', 'x.jpg')]);
    const opened = run([{ type: 'scanStarted' }, { type: 'scanStarted' }, { type: 'folderOpened', folder: '/g', by: 'tree' }], shown);
    expect(opened.list.files).toEqual([]);
    expect(opened.list.folder).toBe('/g');
    const late = run([listed([file('a.jpg')]), { type: 'scanEnded' }], opened);
    expect(late.list.files).toEqual([]);
    const answered = run([listed([file('b.jpg', '/g')], '/g'), { type: 'scanEnded' }], late);
    expect(answered.list.files.map((f) => f.path)).toEqual(['/g/b.jpg']);
    expect(answered.rename.manualNames.size).toBe(0);
    // With no scan left, a list of any folder shows again (a path-bar segment).
    expect(mainReducer(answered, listed([file('c.jpg', '/h')], '/h')).list.folder).toBe('/h');
  });

  it('a rescan after a move keeps hand-made names and unticks everything', () => {
    const state = run([
      listed([file('a.jpg'), file('b.jpg')]),
      ...edited('/f/a.jpg', 'x.jpg'),
      { type: 'listed', folder: '/f', files: [file('a.jpg')], ticks: 'none', dropEdits: false },
    ]);
    expect(ticked(state)).toEqual([]);
    expect(state.rename.manualNames.get('/f/a.jpg')).toBe('x.jpg');
  });

  it('refresh keeps the edits and asks the tree to list again; a completed rename drops both edits', () => {
    const base = run([
      listed([file('a.jpg')]),
      { type: 'timeChoice', path: '/f/a.jpg', choice: 'taken' },
      ...edited('/f/a.jpg', 'x.jpg'),
    ]);
    const refreshed = mainReducer(base, { type: 'refreshed' });
    expect(refreshed.rename.timeChoices.size).toBe(1);
    expect(refreshed.rename.manualNames.size).toBe(1);
    expect(refreshed.folders.treeRefresh).toBe(base.folders.treeRefresh + 1);
    const renamed = mainReducer(base, { type: 'renamed' });
    expect([renamed.rename.timeChoices.size, renamed.rename.manualNames.size]).toEqual([0, 0]);
  });

  it('the header box ticks or unticks only what the filters show', () => {
    const state = run([
      listed([file('a.jpg'), file('b.mov'), file('c.png')]),
      { type: 'toggleFile', path: '/f/a.jpg' },
      { type: 'typeFilter', filter: 'video' },
      { type: 'toggleHeader' },
    ]);
    expect(ticked(state)).toEqual(['/f/c.png']);
  });

  it('an empty list from a folder found unreadable says so until a list with files arrives', () => {
    const shown = run([listed([]), { type: 'unreadable', folder: '/gone' }]);
    expect(shown.folders.unreadable).toBe('/gone');
    expect(mainReducer(shown, listed([])).folders.unreadable).toBe('/gone');
    expect(mainReducer(shown, listed([file('a.jpg')])).folders.unreadable).toBeNull();
  });

  it('forgetting an unreadable folder takes it out of the recent list', () => {
    const state = run([
      { type: 'restored', recent: ['/gone', '/b'], selectedFolder: '/gone', expanded: null },
      { type: 'unreadable', folder: '/gone' },
      { type: 'recentRemoved', folder: '/gone' },
    ]);
    expect(state.folders.recent).toEqual(['/b']);
    expect(state.folders.unreadable).toBeNull();
  });

  it('a new list closes the preview', () => {
    const state = run([listed([file('a.jpg')]), { type: 'preview', path: '/f/a.jpg' }]);
    expect(state.preview).toBe('/f/a.jpg');
    expect(mainReducer(state, listed([file('a.jpg')])).preview).toBeNull();
  });
});

describe('editing a new name', () => {
  it.each([
    { text: 'x.jpg', ticked: true, stored: 'x.jpg' },
    { text: 'a.jpg', ticked: false, stored: 'a.jpg' },
  ])('committing "$text" stores it and ticks: $ticked', ({ text, ticked: tick, stored }) => {
    const state = run([listed([file('a.jpg')]), { type: 'toggleFile', path: '/f/a.jpg' }, ...edited('/f/a.jpg', text)]);
    expect(state.rename.manualNames.get('/f/a.jpg')).toBe(stored);
    expect(state.list.selection.has('/f/a.jpg')).toBe(tick);
    expect(state.rename.editing).toBeNull();
  });

  it('opens with the manual name when there is one, else the planned name', () => {
    const first = run([listed([file('a.jpg')]), { type: 'startEdit', path: '/f/a.jpg', plannedName: 'p.jpg' }]);
    expect(first.rename.editing).toEqual({ path: '/f/a.jpg', text: 'p.jpg' });
    const again = run([...edited('/f/a.jpg', 'm.jpg'), { type: 'startEdit', path: '/f/a.jpg', plannedName: 'p.jpg' }], first);
    expect(again.rename.editing?.text).toBe('m.jpg');
  });

  it('a name with "/" is refused: Enter keeps the field, leaving it keeps the old name', () => {
    const typing = run([
      listed([file('a.jpg')]),
      { type: 'startEdit', path: '/f/a.jpg', plannedName: 'p.jpg' },
      { type: 'editText', text: 'sub/x.jpg' },
    ]);
    const entered = mainReducer(typing, { type: 'commitEdit', leaving: false });
    expect(entered.rename.editing?.text).toBe('sub/x.jpg');
    expect(entered.rename.manualNames.size).toBe(0);
    const left = mainReducer(typing, { type: 'commitEdit', leaving: true });
    expect(left.rename.editing).toBeNull();
    expect(left.rename.manualNames.size).toBe(0);
  });

  it('Escape stores nothing; a new rename mode drops hand-made names but keeps time choices', () => {
    const state = run([
      listed([file('a.jpg'), file('b.jpg')]),
      { type: 'timeChoice', path: '/f/b.jpg', choice: 'taken' },
      ...edited('/f/a.jpg', 'x.jpg'),
      { type: 'startEdit', path: '/f/b.jpg', plannedName: 'p.jpg' },
      { type: 'editText', text: 'y.jpg' },
      { type: 'cancelEdit' },
    ]);
    expect([...state.rename.manualNames.keys()]).toEqual(['/f/a.jpg']);
    const moded = mainReducer(state, { type: 'renameMode', mode: 'ByFileName' });
    expect(moded.rename.manualNames.size).toBe(0);
    expect(moded.rename.timeChoices.get('/f/b.jpg')).toBe('taken');
  });

  it('a time choice toggles off when chosen again', () => {
    const state = run([
      { type: 'timeChoice', path: '/f/a.jpg', choice: 'taken' },
      { type: 'timeChoice', path: '/f/a.jpg', choice: 'modified' },
    ]);
    expect(state.rename.timeChoices.get('/f/a.jpg')).toBe('modified');
    expect(mainReducer(state, { type: 'timeChoice', path: '/f/a.jpg', choice: 'modified' }).rename.timeChoices.size).toBe(0);
  });

  it('smart analysis replaces the selection and drops hand-made names', () => {
    const state = run([
      listed([file('a.jpg'), file('b.jpg')]),
      ...edited('/f/a.jpg', 'x.jpg'),
      { type: 'setSelection', paths: ['/f/b.jpg'], dropEdits: true },
    ]);
    expect(ticked(state)).toEqual(['/f/b.jpg']);
    expect(state.rename.manualNames.size).toBe(0);
  });
});
