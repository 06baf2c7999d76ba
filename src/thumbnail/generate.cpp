#include "thumbnail/generate.hpp"

#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/read_only_file.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/embedded_preview.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/kinds.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/permits.hpp"
#include "thumbnail/prune.hpp"
#include "thumbnail/raw_thumbnail.hpp"
#include "thumbnail/system_thumbnail.hpp"
#include "utils/byte_source.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark::thumbnail {
namespace {

// The identity is taken before the picture is read: a source changed while
// it was being decoded leaves an older identity in the cache file, which the
// next lookup then finds stale.
std::string identity_of(const std::optional<SourceIdentity>& source) {
  return source ? identity_comment(*source) : std::string();
}

Thumbnail made(const std::filesystem::path& cache, const std::optional<SourceIdentity>& source) {
  return Thumbnail{cache.string(), source ? identity_version(*source) : std::string()};
}

// A picture up to this size is read whole with one read and worked on in
// memory: on a network share every open, stat and read is a round trip, and
// the preview, decoder and EXIF steps would each open the file again.
constexpr std::uint64_t kWholeRead = std::uint64_t{16} * 1024 * 1024;

// The source's bytes when they were read whole; empty otherwise.
using SourceBytes = std::optional<std::vector<std::uint8_t>>;

SourceBytes read_whole(const std::optional<platform::ReadOnlyFile>& opened) {
  if (!opened || opened->size() > kWholeRead) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size()));
  // A file that grew meanwhile is taken at the size it had when opened; its
  // identity then says so, and the next lookup makes the thumbnail again.
  auto got = opened->read_at(0, bytes.data(), bytes.size());
  if (!got || *got != bytes.size()) return std::nullopt;
  return bytes;
}

std::expected<Thumbnail, std::string> decoder_step(const std::string& source, std::string_view ext,
                                                   const std::filesystem::path& cache,
                                                   const std::optional<SourceIdentity>& identity,
                                                   const SourceBytes& bytes) {
  const auto path = platform::path_from_text(source);
  // Scaling first and turning the small result is the same as turning first:
  // the box factor does not depend on which side is the width.
  auto decoded = bytes ? decode_image(std::span<const std::uint8_t>(*bytes), path, ext, exact_box_size)
                       : decode_image(path, ext, exact_box_size);
  if (!decoded) return std::unexpected("打开图片失败: " + decoded.error());
  int orientation = 1;
  if (bytes) {
    MemorySource memory(*bytes);
    auto fields = exif::read_fields(memory);
    orientation = fields ? orientation_from_fields(*fields) : 1;
  } else {
    orientation = read_orientation(path);
  }
  const RgbImage upright = apply_orientation(*decoded, orientation);

  auto written = write_thumbnail(cache, upright, identity_of(identity));
  if (!written) return std::unexpected(write_failure_text(written.error()));
  cache_pruner().note_written(cache.parent_path(), *written);
  return made(cache, identity);
}

}  // namespace

std::optional<std::string> refuse_irregular_source(const std::string& file_path) {
  // A missing source goes on: each step answers it in its own way.
  const auto path = platform::path_from_text(file_path);
  if (!platform::target_exists(path)) return std::nullopt;
  auto source = platform::ReadOnlyFile::open_regular(path);
  if (source) return std::nullopt;
  return "打开图片失败: " + source.error();
}

std::expected<Thumbnail, std::string> make_thumbnail(const std::string& file_path) {
  const std::filesystem::path cache = cache_path(file_path);
  const auto source = platform::path_from_text(file_path);
  // A hit needs no permit: it never waits behind four slow decodes.
  CacheCheck cached = check(source, cache);
  if (cached.freshness == Freshness::Fresh) return made(cache, cached.source);

  FifoSemaphore::Permit permit(thumbnail_permits());
  // One open serves every step below. Another request for the same file may
  // have made it while this one waited: checked against the open file.
  std::optional<platform::ReadOnlyFile> opened;
  if (auto file = platform::ReadOnlyFile::open_regular(source)) opened.emplace(std::move(*file));
  cached = opened ? check(source_identity(opened->status()), cache) : check(source, cache);
  if (cached.freshness == Freshness::Fresh) return made(cache, cached.source);

  if (!opened) {
    if (auto refused = refuse_irregular_source(file_path)) return std::unexpected(std::move(*refused));
  }
  prepare(cache);
  const std::string ext = lower_extension(file_path);
  auto write = [&](const RgbImage& image) -> std::optional<Thumbnail> {
    auto written = write_thumbnail(cache, image, identity_of(cached.source));
    if (!written) return std::nullopt;
    cache_pruner().note_written(cache.parent_path(), *written);
    return made(cache, cached.source);
  };
  // A system thumbnail or a preview that cannot be written is no thumbnail:
  // go on as if there were none.
  if (auto image = system_thumbnail(file_path, ext)) {
    if (auto done = write(*image)) return *done;
  }
  const SourceBytes bytes = is_decodable_extension(ext) ? read_whole(opened) : std::nullopt;
  std::optional<RgbImage> preview;
  if (bytes) {
    MemorySource memory(*bytes);
    preview = embedded_preview_thumbnail(memory, ext);
  } else {
    preview = embedded_preview_thumbnail(file_path, ext);
  }
  if (preview) {
    if (auto done = write(*preview)) return *done;
  }
  if (is_decodable_extension(ext)) return decoder_step(file_path, ext, cache, cached.source, bytes);
  if (is_raw_extension(ext)) {
    auto done = raw_thumbnail(file_path, cache, identity_of(cached.source));
    if (!done) return std::unexpected(std::move(done.error()));
    if (done->empty()) return Thumbnail{};
    return made(cache, cached.source);
  }
  return Thumbnail{};
}

std::expected<std::string, std::string> get_thumbnail(const std::string& file_path) {
  auto thumbnail = make_thumbnail(file_path);
  if (!thumbnail) return std::unexpected(std::move(thumbnail.error()));
  return std::move(thumbnail->path);
}

}  // namespace tidelark::thumbnail
