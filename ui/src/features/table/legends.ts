// Texts that explain the table: header tooltips and the list header's legend.

/** Tooltip of the marks column's header: what each mark means. */
export const MARK_LEGEND =
  '原文件名与新文件名中的时间相比：\n= 相同\n≈ 相差在容差之内\n< 原文件名的时间较早\n> 原文件名的时间较晚\n- 没有新文件名';

/** Tooltip of the new-name header: what its colours mean. */
export const NAME_LEGEND =
  '新文件名的颜色：\n紫色 手动修改\n橙色 文件名中的时间不全，已补零\n灰色 与原文件名时间相同\n深色 将按此改名';

/** What the keys do in the table. */
export const TABLE_KEYS = '按键：↑↓ 选择行，Enter 勾选，空格 预览照片，F2 修改新文件名，Delete 删除当前行的文件（连同附属文件），Ctrl+Z 撤销本文件夹的上一次操作';

/** Tooltip of one row's mark. */
export const MARK_TITLES: Record<string, string> = {
  '=': '新旧文件名的时间相同',
  '≈': '新旧文件名的时间相差在容差之内',
  '<': '原文件名的时间较早',
  '>': '原文件名的时间较晚',
};
