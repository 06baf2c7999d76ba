import type { FileInfo } from '../../lib/types';
import { ThumbnailCell } from '../thumbnails/ThumbnailCell';
import { useScrollFlag, type ScrollFlag } from './scrollFlag';

/** A row's thumbnail, which holds back its request while the list scrolls. */
export function ScrollAwareThumbnail({
  file,
  size,
  scrollFlag,
  onOpen,
}: {
  file: FileInfo;
  size: number;
  scrollFlag: ScrollFlag;
  onOpen: ((path: string) => void) | undefined;
}) {
  const isScrolling = useScrollFlag(scrollFlag);
  return (
    <ThumbnailCell
      filePath={file.path}
      ext={file.ext}
      enabled
      size={size}
      isScrolling={isScrolling}
      onOpen={onOpen}
    />
  );
}
