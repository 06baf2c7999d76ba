/*
 * Turns what Windows knows of an open file into a FileStatus. file_status opens the path with
 * links followed and passes the handle to handle_status, which joins the 32-bit halves of size and
 * index and sends the times through unix_time.
 */
#include "platform/file_times.hpp"

#include "platform/windows/file_status.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {

namespace windows {

FileTimestamp unix_time(const FILETIME& time) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 0
  // give 4294967296 ticks.
  return from_windows_ticks((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The caller owns the handle and must check it: a failed open gives INVALID_HANDLE_VALUE.
HANDLE open_for_status(const std::filesystem::path& path, bool no_follow) {
  // Backup semantics: folders open too.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<FileStatus> handle_status(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  FileStatus status;
  // Pipes and devices lack the directory attribute too, so the handle type must also say disk.
  status.regular_file = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileType(file) == FILE_TYPE_DISK;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified = unix_time(info.ftLastWriteTime);
  // NTFS, ReFS and FAT all record when a file was made.
  if (info.ftCreationTime.dwLowDateTime != 0 || info.ftCreationTime.dwHighDateTime != 0) {
    status.created = unix_time(info.ftCreationTime);
  }
  // A file index is unique only within its volume, so identity needs both numbers.
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return status;
}

}  // namespace windows

std::optional<FileStatus> file_status(const std::filesystem::path& path) {
  windows::Handle file(windows::open_for_status(path, false));
  if (!file.valid()) return std::nullopt;
  return windows::handle_status(file.get());
}

}  // namespace tidelark::platform
