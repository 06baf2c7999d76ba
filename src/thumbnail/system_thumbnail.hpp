#pragma once

// The system step of thumbnailing: the picture the desktop would show for a
// file, before we decode anything ourselves: on Linux the freedesktop
// thumbnail cache, then in-process extractors for what our decoder cannot
// read (video frames, HEIF pictures); on Windows the shell's thumbnail
// factory, then WIC for HEIF pictures where the system has the codec.

#include <optional>
#include <string>
#include <string_view>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// The thumbnail for `source` (lower-case extension `ext`), fitted into the
// box; nothing when the system has none. Never fails loudly.
std::optional<RgbImage> system_thumbnail(const std::string& source, std::string_view ext);

// The picture the system gives for the large preview of `source` (see
// preview_size), upright; nothing when it has none. On Linux a video frame
// or a HEIF picture from the in-process extractors.
std::optional<RgbImage> system_preview(const std::string& source, std::string_view ext);

}  // namespace tidelark::thumbnail
