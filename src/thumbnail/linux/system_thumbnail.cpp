// The Linux form of the system thumbnail step: the freedesktop thumbnail
// cache first (what file managers already made), then our in-process
// extractors for videos and HEIF pictures.

#include "thumbnail/system_thumbnail.hpp"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <memory>

#include <glib.h>

#include "platform/paths.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/kinds.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/preview.hpp"

namespace tidelark::thumbnail {
namespace {

using GText = std::unique_ptr<gchar, void (*)(gpointer)>;

// A cached PNG counts only while its Thumb::MTime is the source's
// modification time (whole seconds). The source is looked at only when a
// PNG is there: on a network share that look is a round trip.
std::optional<RgbImage> freedesktop_thumbnail(const std::string& source) {
  const auto cache = platform::user_cache_dir();
  if (cache.empty()) return std::nullopt;
  GText uri(g_filename_to_uri(source.c_str(), nullptr, nullptr), &g_free);
  if (!uri) return std::nullopt;
  GText md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1), &g_free);
  if (!md5) return std::nullopt;
  const std::string name = std::string(md5.get()) + ".png";
  std::optional<long long> mtime;

  auto current = [&mtime](const std::map<std::string, std::string>& text) -> std::optional<bool> {
    auto it = text.find("Thumb::MTime");
    if (it == text.end()) return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    return error == std::errc() && end == it->second.data() + it->second.size() && value == *mtime;
  };
  static constexpr std::array<const char*, 4> kSizes = {"normal", "large", "x-large", "xx-large"};
  for (const char* size : kSizes) {
    const auto file = cache / "thumbnails" / size / name;
    struct stat png{};
    if (::stat(file.c_str(), &png) != 0 || !S_ISREG(png.st_mode)) continue;
    if (!mtime) {
      struct stat info{};
      if (::stat(source.c_str(), &info) != 0) return std::nullopt;
      mtime = static_cast<long long>(info.st_mtime);
    }
    if (auto image = decode_png(file, fit_box_size, current)) return std::move(*image);
  }
  return std::nullopt;
}

}  // namespace

std::optional<RgbImage> system_thumbnail(const std::string& source, std::string_view ext) {
  if (auto cached = freedesktop_thumbnail(source)) return cached;
  if (is_video_extension(ext)) return video_frame(source);
  if (is_heif_extension(ext)) return heif_thumbnail(source);
  return std::nullopt;
}

std::optional<RgbImage> system_preview(const std::string& source, std::string_view ext) {
  if (is_video_extension(ext)) return video_frame(source, kFrameDeadline, preview_size);
  if (is_heif_extension(ext)) return heif_picture(source, preview_size);
  return std::nullopt;
}

}  // namespace tidelark::thumbnail
