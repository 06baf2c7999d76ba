#pragma once

// The system step of thumbnailing: the picture the desktop would show for a
// file, before we decode anything ourselves. On Linux that is the freedesktop
// thumbnail cache, then in-process extractors for what our decoder cannot
// read (video frames, HEIF pictures).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// The thumbnail for `source` (lower-case extension `ext`), fitted into the
// box; nothing when the system has none. Never fails loudly.
std::optional<RgbImage> system_thumbnail(const std::string& source, std::string_view ext);

// How long a request waits for a video's frame: a broken file can keep the
// extractor seeking and decoding for seconds.
inline constexpr std::chrono::milliseconds kFrameDeadline{800};

// The picture the system's extractors give for the large preview of
// `source` (see preview_size): a video frame or a HEIF picture, upright;
// nothing when they have none.
std::optional<RgbImage> system_preview(const std::string& source, std::string_view ext);

// A frame of a video scaled to rule(its size), through libffmpegthumbnailer;
// nothing when it has none by `within` (the extraction then ends on its
// own, unwaited).
std::optional<RgbImage> video_frame(const std::string& source, std::chrono::milliseconds within = kFrameDeadline,
                                    SizeRule rule = fit_box_size);

// The embedded thumbnail of a HEIF picture, or its primary picture when it has
// none, through libheif.
std::optional<RgbImage> heif_thumbnail(const std::string& source);

// The primary picture of a HEIF file at rule(its size), within the pixel
// budget; nothing for a file cut off before its picture's data ends.
std::optional<RgbImage> heif_picture(const std::string& source, SizeRule rule);

}  // namespace tidelark::thumbnail
