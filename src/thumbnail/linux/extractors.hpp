#pragma once

// In-process extractors of the Linux system step, loaded on first use.

#include <optional>
#include <string>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// A frame of a video, through libffmpegthumbnailer.
std::optional<RgbImage> video_frame(const std::string& source);

// The embedded thumbnail of a HEIF picture, or its primary picture when it has
// none, through libheif.
std::optional<RgbImage> heif_thumbnail(const std::string& source);

}  // namespace tidelark::thumbnail
