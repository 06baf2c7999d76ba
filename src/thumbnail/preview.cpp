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
  // Before taking a permit: get_thumbnail takes its own.
  if (!is_decodable_extension(ext)) return get_thumbnail(file_path);

  const fs::path cache = preview_path(file_path);
  // A hit needs no permit: it never waits behind four slow decodes.
  if (lookup(platform::path_from_text(file_path), cache) == Freshness::Fresh) return cache.string();
  FifoSemaphore::Permit permit(thumbnail_permits());
  // Looked at again: another request may have made it meanwhile. The
  // identity is taken before decoding: a source changed meanwhile leaves an
  // older identity, which the next look finds stale.
  const CacheCheck cached = check(platform::path_from_text(file_path), cache);
  if (cached.freshness == Freshness::Fresh) return cache.string();
  prepare(cache);

  auto decoded = decode_image(platform::path_from_text(file_path), ext, preview_size);
  if (!decoded) return std::unexpected("打开图片失败: " + decoded.error());
  const RgbImage upright = apply_orientation(*decoded, read_orientation(platform::path_from_text(file_path)));
  auto written = write_thumbnail(cache, upright, cached.source ? identity_comment(*cached.source) : std::string());
  if (!written) return std::unexpected(write_failure_text(written.error()));
  preview_pruner().note_written(cache.parent_path(), *written);
  return cache.string();
}

}  // namespace tidelark::thumbnail
