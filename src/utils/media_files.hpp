#pragma once

// Which files the scan lists, and the order it lists them in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// The text after the last "." of a file name; nothing when there is no dot or
// the only dot is the first character (".jpg" has no extension).
std::optional<std::string_view> file_extension(std::string_view file_name);

// The extension of a path's file name, lower-cased; nothing when there is
// none or it is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& file);

// mov, mp4, jpg, jpeg, png, heic, webp, bmp, tif, tiff, gif, in any letter
// case; with include_raw also the RAW photos and heif, hif and avif.
bool is_media_extension(std::string_view extension, bool include_raw = false);

// A file name whose extension is a media extension.
bool is_media_file_name(std::string_view file_name, bool include_raw = false);

// Natural name order: the stems (text before the first ".") are compared code
// point by code point, with runs of ASCII digits compared by value (any
// length; "007" equals "7"); equal stems are ordered by the rest, byte by
// byte. Negative, zero or positive, like strcmp. Both names are UTF-8.
int natural_compare(std::string_view a, std::string_view b);

inline bool natural_less(std::string_view a, std::string_view b) { return natural_compare(a, b) < 0; }

}  // namespace tidelark
