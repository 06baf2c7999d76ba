#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// Previews fit a square of this many pixels and are never enlarged.
inline constexpr int kPreviewBox = 1920;

// The preview cache: a folder of its own inside the thumbnail folder (so the
// page may load from it and clearing the cache clears it), with its own cap.
inline constexpr std::uint64_t kPreviewCacheCap = 256ull * 1024 * 1024;

Size preview_size(Size source);

std::filesystem::path preview_dir();

// get_preview: the path of a cached screen-sized JPEG of `file_path`, upright:
// decoded pictures, HEIF pictures through libheif, RAW photos from their
// largest embedded JPEG, videos from a frame. A file none of these can show
// answers its 120 px thumbnail, or "" when there is none. Errors are those
// of get_thumbnail. Shares get_thumbnail's four permits.
std::expected<std::string, std::string> get_preview(const std::string& file_path);

}  // namespace tidelark::thumbnail
