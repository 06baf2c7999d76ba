#pragma once

// Capture times of QuickTime/MP4/3GP movies from their box structure: the
// "com.apple.quicktime.creationdate" metadata item, else the creation time of
// the movie header "mvhd".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

class ByteSource;

struct MovieTime {
  std::string text;   // "2024-01-02 03:04:05", local wall-clock time
  std::string label;  // "media", "mvhd" or "3gp"
};

// For mp4, mov, m4v and 3gp files (by extension; others are not opened).
// With old_3gp_utc false, the header time of a file with a 3GP brand is taken
// as local wall-clock time ("3gp") instead of being converted from UTC.
std::optional<MovieTime> movie_capture_time(const std::filesystem::path& file, bool old_3gp_utc);

// The creation-date item of a mov file, as local time text.
std::optional<std::string> quicktime_creation_date(const std::filesystem::path& file);

namespace movie {

// The most of the "meta" box inside "moov" that is read into memory.
inline constexpr std::uint64_t kMaxMetaBytes = 64ULL * 1024 * 1024;

// Seconds from 1904-01-01 to 1970-01-01, both UTC.
inline constexpr std::uint64_t kMacEpochOffset = 2082844800;

// The creation-date item's value converted to local time text.
std::optional<std::string> creation_date_item(ByteSource& file);

// The "com.apple.quicktime.make" and "...model" items, as stored.
struct MakeModel {
  std::optional<std::string> make;
  std::optional<std::string> model;
};
MakeModel make_and_model(ByteSource& file);

// The raw creation time of the first movie header (seconds since 1904).
std::optional<std::uint64_t> header_creation_time(ByteSource& file);

// A major brand of 3gp4 to 3gp7.
bool has_3gp_brand(ByteSource& file);

// "2023-05-06T07:08:09+0800", "...+08:00" (converted to local time) or
// "2023-05-06T07:08:09" (taken as local time) to time text.
std::optional<std::string> creation_date_text(std::string_view value);

// Everything of movie_capture_time after the extension test.
std::optional<MovieTime> capture_time(ByteSource& file, bool old_3gp_utc);

}  // namespace movie

}  // namespace tidelark
