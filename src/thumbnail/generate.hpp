#pragma once

#include <expected>
#include <string>

namespace tidelark::thumbnail {

// get_thumbnail: the path of the cache file holding a thumbnail of
// `file_path`, or "" when none can be made for this kind of file; errors are
// "打开图片失败: ...", "创建缩略图文件失败: ..." and "编码缩略图失败: ...".
// At most four calls do their work at once, the rest wait in arrival order.
std::expected<std::string, std::string> get_thumbnail(const std::string& file_path);

}  // namespace tidelark::thumbnail
