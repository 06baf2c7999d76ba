#pragma once

#include <expected>
#include <optional>
#include <string>

namespace tidelark::thumbnail {

struct Thumbnail {
  // The cache file holding the thumbnail; "" when none can be made for this
  // kind of file.
  std::string path;
  // Changes whenever the source's identity does (see identity_version); ""
  // when there is no thumbnail.
  std::string version;
};

// get_thumbnail: the cache file holding a thumbnail of `file_path`; errors
// are "打开图片失败: ...", "创建缩略图文件失败: ..." and "编码缩略图失败: ...".
// A cached thumbnail is answered at once; of the calls that must make one, at
// most four do their work at once, the rest wait in arrival order.
std::expected<Thumbnail, std::string> make_thumbnail(const std::string& file_path);

// The same, answering only the cache file's path ("" for none).
std::expected<std::string, std::string> get_thumbnail(const std::string& file_path);

// The extractors open the source by name and would wait forever on a FIFO:
// the "打开图片失败: ..." error for a source that exists but is no regular
// file, before any of them is asked.
std::optional<std::string> refuse_irregular_source(const std::string& file_path);

}  // namespace tidelark::thumbnail
