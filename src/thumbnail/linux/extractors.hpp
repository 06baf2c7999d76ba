#pragma once

// In-process extractors of the Linux system step, loaded on first use.

#include <chrono>
#include <optional>
#include <string>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// How long a request waits for a video's frame: a broken file can keep the
// extractor seeking and decoding for seconds.
inline constexpr std::chrono::milliseconds kFrameDeadline{800};

// A frame of a video scaled to rule(its size), through FFmpeg's libraries;
// nothing when it has none by `within` (the extraction is then told to stop
// at its next read or packet, unwaited, and the same file is not asked
// again until it has).
std::optional<RgbImage> video_frame(const std::string& source, std::chrono::milliseconds within = kFrameDeadline,
                                    SizeRule rule = fit_box_size);

// The embedded thumbnail of a HEIF picture, or its primary picture when it has
// none, through libheif.
std::optional<RgbImage> heif_thumbnail(const std::string& source);

// The primary picture of a HEIF file at rule(its size), within the pixel
// budget; nothing for a file cut off before its picture's data ends.
std::optional<RgbImage> heif_picture(const std::string& source, SizeRule rule);

}  // namespace tidelark::thumbnail
