#include "thumbnail/generate.hpp"

#include "platform/read_only_file.hpp"

#include "thumbnail/cache.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/kinds.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/permits.hpp"
#include "thumbnail/prune.hpp"
#include "thumbnail/system_thumbnail.hpp"

namespace tidelark::thumbnail {
namespace {

std::expected<std::string, std::string> decoder_step(const std::string& source, std::string_view ext,
                                                     const std::filesystem::path& cache) {
  // Scaling first and turning the small result is the same as turning first:
  // the box factor does not depend on which side is the width.
  auto decoded = decode_image(source, ext, exact_box_size);
  if (!decoded) return std::unexpected("打开图片失败: " + decoded.error());
  const RgbImage upright = apply_orientation(*decoded, read_orientation(source));

  auto written = write_thumbnail(cache, upright);
  if (!written) {
    const char* prefix =
        written.error().stage == WriteFailure::Stage::Create ? "创建缩略图文件失败: " : "编码缩略图失败: ";
    return std::unexpected(prefix + written.error().text);
  }
  cache_pruner().note_written(cache.parent_path(), *written);
  return cache.string();
}

}  // namespace

std::expected<std::string, std::string> get_thumbnail(const std::string& file_path) {
  FifoSemaphore::Permit permit(thumbnail_permits());

  const std::filesystem::path cache = cache_path(file_path);
  if (lookup(file_path, cache) == Freshness::Fresh) return cache.string();

  // The extractors open the source by name and would wait forever on a FIFO.
  if (auto source = platform::ReadOnlyFile::open_regular(file_path); !source) {
    return std::unexpected("打开图片失败: " + source.error());
  }
  prepare(cache);
  const std::string ext = lower_extension(file_path);
  if (auto image = system_thumbnail(file_path, ext)) {
    // A system thumbnail that cannot be written is no thumbnail: go on as
    // if there were none.
    if (auto written = write_thumbnail(cache, *image)) {
      cache_pruner().note_written(cache.parent_path(), *written);
      return cache.string();
    }
  }
  if (is_decodable_extension(ext)) return decoder_step(file_path, ext, cache);
  return std::string();
}

}  // namespace tidelark::thumbnail
