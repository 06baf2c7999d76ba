#include "thumbnail/preview.hpp"

#include <algorithm>
#include <cmath>

#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/kinds.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/permits.hpp"
#include "thumbnail/prune.hpp"
#include "thumbnail/raw_thumbnail.hpp"
#include "thumbnail/system_thumbnail.hpp"

namespace tidelark::thumbnail {
namespace fs = std::filesystem;
namespace {

CachePruner& preview_pruner() {
  static CachePruner pruner(kPreviewCacheCap, kPreviewCacheCap / 10 * 9);
  return pruner;
}

fs::path preview_path(const std::string& source) {
  std::string name = cache_file_name(source);
  // Same hash as the thumbnail, another size: "<hash>_v2.jpg" becomes "<hash>_p1920.jpg".
  name = name.substr(0, name.find('_')) + "_p" + std::to_string(kPreviewBox) + ".jpg";
  return preview_dir() / name;
}

}  // namespace

Size preview_size(Size source) {
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  const double factor = std::min(1.0, static_cast<double>(kPreviewBox) / std::max(source.width, source.height));
  if (factor >= 1.0) return source;
  return {std::max(1, static_cast<int>(std::lround(source.width * factor))),
          std::max(1, static_cast<int>(std::lround(source.height * factor)))};
}

fs::path preview_dir() { return platform::thumbnail_dir() / "preview"; }

std::expected<std::string, std::string> get_preview(const std::string& file_path) {
  const std::string ext = lower_extension(file_path);
  const bool decodable = is_decodable_extension(ext);
  const bool extracted = is_heif_extension(ext) || is_raw_extension(ext) || is_video_extension(ext);
  // Before taking a permit: get_thumbnail takes its own.
  if (!decodable && !extracted) return get_thumbnail(file_path);

  const fs::path cache = preview_path(file_path);
  // A hit needs no permit: it never waits behind four slow decodes.
  const fs::path source = platform::path_from_text(file_path);
  if (lookup(source, cache) == Freshness::Fresh) return cache.string();
  {
    FifoSemaphore::Permit permit(thumbnail_permits());
    // Looked at again: another request may have made it meanwhile. The
    // identity is taken before decoding: a source changed meanwhile leaves
    // an older identity, which the next look finds stale.
    const CacheCheck cached = check(source, cache);
    if (cached.freshness == Freshness::Fresh) return cache.string();
    if (!decodable) {
      if (auto refused = refuse_irregular_source(file_path)) return std::unexpected(std::move(*refused));
    }
    prepare(cache);

    std::optional<RgbImage> upright;
    if (decodable) {
      auto decoded = decode_image(source, ext, preview_size);
      if (!decoded) return std::unexpected("打开图片失败: " + decoded.error());
      upright = apply_orientation(*decoded, read_orientation(source));
    } else if (is_raw_extension(ext)) {
      // The largest JPEG the camera stored; the sensor data is never decoded.
      if (auto preview = raw_preview_image(source, preview_size); preview && *preview) upright = std::move(**preview);
    } else {
      upright = system_preview(file_path, ext);
    }
    if (upright) {
      auto written = write_thumbnail(cache, *upright, cached.source ? identity_comment(*cached.source) : std::string());
      if (!written) return std::unexpected(write_failure_text(written.error()));
      preview_pruner().note_written(cache.parent_path(), *written);
      return cache.string();
    }
  }
  // No picture of its own (a cut-off file, one past the budgets, a RAW
  // without a preview, a video past the frame deadline, which is not asked
  // again while it runs): the thumbnail, which says why where it can.
  return get_thumbnail(file_path);
}

}  // namespace tidelark::thumbnail
