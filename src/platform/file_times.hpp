#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tidelark::platform {

// An instant as seconds since 1970-01-01 00:00:00 UTC plus nanoseconds.
struct FileTimestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// What the file system records of one file, links followed.
struct FileStatus {
  bool regular_file = false;
  std::uint64_t size = 0;
  std::optional<FileTimestamp> modified;
  // The birth time; nothing where the file system does not record one.
  std::optional<FileTimestamp> created;
  // Which file this is: a rename keeps both, another file at the path does not.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// A Windows time (100 ns ticks since 1601-01-01 00:00:00 UTC, as in a
// FILETIME) as seconds and nanoseconds since 1970.
FileTimestamp from_windows_ticks(std::uint64_t ticks);

// Nothing when the file (or the target of a link) cannot be reached.
std::optional<FileStatus> file_status(const std::filesystem::path& path);

}  // namespace tidelark::platform
