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
// With the built-in reader the file is opened once for everything.
TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc);

// One open of the file: its file-system record (nothing when it cannot be
// reached) and the time record the built-in EXIF reader and the movie reader
// give. A file that exists but cannot be opened keeps its file-system times.
struct BuiltinReading {
  std::optional<platform::FileStatus> status;
  TimeRecord times;
  std::optional<std::string> camera;  // EXIF Make and Model, else the movie's make and model items
};
BuiltinReading read_with_builtin_readers(const std::filesystem::path& file, bool old_3gp_utc);

// A file system time as local time text (fractions of a second dropped).
std::optional<std::string> file_time_text(const std::optional<platform::FileTimestamp>& time);

}  // namespace tidelark
