#pragma once

// The system step of thumbnailing: the picture the desktop would show for a
// file, before we decode anything ourselves. On Linux that is the freedesktop
// thumbnail cache, then in-process extractors for what our decoder cannot
// read (video frames, HEIF pictures).

#include <optional>
#include <string>
#include <string_view>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// The thumbnail for `source` (lower-case extension `ext`), fitted into the
// box; nothing when the system has none. Never fails loudly.
std::optional<RgbImage> system_thumbnail(const std::string& source, std::string_view ext);

// A frame of a video, through libffmpegthumbnailer.
std::optional<RgbImage> video_frame(const std::string& source);

// The embedded thumbnail of a HEIF picture, or its primary picture when it has
// none, through libheif.
std::optional<RgbImage> heif_thumbnail(const std::string& source);

}  // namespace tidelark::thumbnail
