/*
 * Finds the JPEG embedded in a RAW photo, decodes it at the size a rule asks for and turns it
 * upright; the thumbnail step builds on that, writes the cache file and reports the bytes written
 * to the pruner. Both functions keep a file without a preview apart from one whose preview fails
 * to decode.
 */
#include "thumbnail/raw_thumbnail.hpp"

#include <span>

#include "thumbnail/decode.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/prune.hpp"
#include "utils/byte_source.hpp"
#include "utils/raw_preview.hpp"

namespace tidelark::thumbnail {
namespace {

// Previews are a few MiB at most; anything far larger is not one.
constexpr std::uint64_t kMaxPreviewBytes = 64ULL * 1024 * 1024;

}  // namespace

std::optional<Decoded> raw_preview_image(const std::filesystem::path& file, SizeRule rule) {
  auto source = FileSource::open(file);
  if (!source) return std::nullopt;
  auto preview = raw::largest_jpeg_preview(*source);
  if (!preview) return std::nullopt;
  auto bytes = source->read_vector(preview->offset, preview->length, kMaxPreviewBytes);
  if (!bytes) return std::nullopt;
  auto decoded = decode_jpeg(std::span<const std::uint8_t>(*bytes), rule);
  // The error travels inside a filled optional, since an empty one already means that there is no
  // preview.
  if (!decoded) return decoded;
  // The rule has already sized the picture as stored, so the turn comes after scaling.
  return apply_orientation(*decoded, read_orientation(file));
}

std::expected<std::string, std::string> raw_thumbnail(const std::string& source, const std::filesystem::path& cache,
                                                      const std::string& identity) {
  auto preview = raw_preview_image(source, exact_box_size);
  if (!preview) return std::string();
  // The test above asks whether there is a preview, this one whether it decoded.
  if (!*preview) return std::unexpected("打开图片失败: " + preview->error());
  auto written = write_thumbnail(cache, **preview, identity);
  if (!written) return std::unexpected(write_failure_text(written.error()));
  cache_pruner().note_written(cache.parent_path(), *written);
  return cache.string();
}

}  // namespace tidelark::thumbnail
