#pragma once

#include <windows.h>

#include <optional>

#include "platform/file_times.hpp"

namespace tidelark::platform::windows {

// What the system reports of an open file: type, size, times and identity
// (volume serial number and file index).
std::optional<FileStatus> handle_status(HANDLE file);

// Opens `path` for its attributes only, links followed unless `no_follow`.
HANDLE open_for_status(const std::filesystem::path& path, bool no_follow);

// FILETIME (100 ns since 1601) as seconds and nanoseconds since 1970.
FileTimestamp unix_time(const FILETIME& time);

}  // namespace tidelark::platform::windows
