import { useMemo, type Dispatch } from 'react';
import { countsOf } from '../../lib/companions';
import type { ActiveTab, FileInfo } from '../../lib/types';
import type { TableColumns } from '../table/columns';
import { countTicked, headerBox } from '../table/fileFilters';
import { FileTable, type FileTableProps } from '../table/FileTable';
import { FilterBar } from '../table/FilterBar';
import type { ListState } from '../table/listState';
import { ListHeader } from '../table/ListHeader';
import type { ScrollFlag } from '../table/scrollFlag';
import type { MainAction } from './mainState';

export interface FileListProps {
  list: ListState;
  /** The files the filters let through, in list order. */
  visible: readonly FileInfo[];
  tab: ActiveTab;
  columns: TableColumns;
  empty: FileTableProps['empty'];
  loading: boolean;
  /** How many entries the tab's plan has. */
  previewCount: number;
  showThumbnail: boolean;
  thumbnailSize: string;
  scrollFlag: ScrollFlag;
  dispatch: Dispatch<MainAction>;
  /** The Delete key on a row. */
  onDeleteRow: (path: string) => void;
}

/** The right-hand list: its header line, the table and the filter bar below. */
export function FileList({ list, visible, tab, columns, empty, loading, previewCount, showThumbnail, thumbnailSize, scrollFlag, dispatch, onDeleteRow }: FileListProps) {
  const tickedVisible = useMemo(() => countTicked(visible, list.selection), [visible, list.selection]);
  const box = useMemo(() => headerBox(visible, list.selection), [visible, list.selection]);
  const counts = useMemo(() => countsOf(visible), [visible]);
  return (
    <>
      <ListHeader counts={counts} loading={loading} previewCount={previewCount} tab={tab} />
      <FileTable
        files={visible}
        selection={list.selection}
        headerBox={box}
        onHeaderToggle={() => dispatch({ type: 'toggleHeader' })}
        onToggle={(path) => dispatch({ type: 'toggleFile', path })}
        onPreview={(path) => dispatch({ type: 'preview', path })}
        onDeleteRow={onDeleteRow}
        showThumbnail={showThumbnail}
        thumbnailSize={thumbnailSize}
        columns={columns}
        empty={empty}
        loading={loading}
        listVersion={list.listVersion}
        scrollFlag={scrollFlag}
      />
      <FilterBar
        typeFilter={list.typeFilter}
        onlySelected={list.onlySelected}
        counts={counts}
        tickedVisibleCount={tickedVisible}
        onTypeFilter={(filter) => dispatch({ type: 'typeFilter', filter })}
        onOnlySelected={(on) => dispatch({ type: 'onlySelected', on })}
      />
    </>
  );
}
