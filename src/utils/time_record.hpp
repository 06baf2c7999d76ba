#pragma once

// The per-file time record: capture time with its source label, created and
// modified times, each a local time text or nothing.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_times.hpp"
#include "utils/capture_time_reader.hpp"

namespace tidelark {

struct TimeRecord {
  std::optional<std::string> date_taken;
  std::optional<std::string> date_taken_source;
  std::optional<std::string> date_created;
  std::optional<std::string> date_modified;
};

// The capture-time reader first, then the movie reader (with old_3gp_utc);
// created time is the QuickTime creation date for mov files that have one,
// else the file system's birth time; modified time from the file system.
TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc);

// The same with the file system's record already at hand (nothing when it
// could not be read).
TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc,
                            const std::optional<platform::FileStatus>& status);

// A file system time as local time text (fractions of a second dropped).
std::optional<std::string> file_time_text(const std::optional<platform::FileTimestamp>& time);

}  // namespace tidelark
