#pragma once

#include <string>
#include <string_view>

namespace tidelark::thumbnail {

// The scan's lower_extension of the file name; empty where it has none
// (no ".", a name that starts with its only ".", or not valid UTF-8).
std::string lower_extension(std::string_view path);

// Video containers: only a frame extractor can give them a thumbnail.
bool is_video_extension(std::string_view ext);

// Formats our own decoder handles.
bool is_decodable_extension(std::string_view ext);

// HEIC/HEIF/AVIF pictures, thumbnailed through libheif.
bool is_heif_extension(std::string_view ext);

// RAW photos: thumbnailed from the preview JPEG they carry.
bool is_raw_extension(std::string_view ext);

}  // namespace tidelark::thumbnail
