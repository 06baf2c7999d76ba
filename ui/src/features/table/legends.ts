// Texts that explain the table: header tooltips and the list header's legend.

/** Tooltip of the marks column's header: what each mark means. */
export const MARK_LEGEND =
  '原文件名与新文件名中的时间相比：\n= 相同\n≈ 相差在容差之内\n< 原文件名的时间较早\n> 原文件名的时间较晚\n- 没有新文件名';

/** Tooltip of the new-name header: what its colours mean. */
export const NAME_LEGEND =
  '新文件名：\n紫色斜体带笔形标记 手动修改\n橙色 文件名中的时间不全，已补零\n灰色 与原文件名时间相同\n主色 将按此改名';

/** A name typed by hand differs from a proposed one in more than colour: slanted, marked with a pen. */
export const MANUAL_NAME_CLASS = 'font-medium italic text-violet-600';

/** Tooltip of one row's mark. */
export const MARK_TITLES: Record<string, string> = {
  '=': '新旧文件名的时间相同',
  '≈': '新旧文件名的时间相差在容差之内',
  '<': '原文件名的时间较早',
  '>': '原文件名的时间较晚',
};
