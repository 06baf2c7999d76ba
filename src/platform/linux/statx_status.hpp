/*
 * Gets a file's type, size, times and identity from a single statx call and copies the masked
 * fields only when the kernel reports them as filled. descriptor_status takes the same route with
 * an empty path and AT_EMPTY_PATH, which makes the descriptor itself the subject.
 */
#pragma once

// FileStatus from statx, shared by path lookups and open descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>

#include "platform/file_times.hpp"

namespace tidelark::platform {

inline std::optional<FileStatus> statx_status(int dir_fd, const char* path, int flags) {
  struct statx info{};
  if (::statx(dir_fd, path, flags | AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO, &info) != 0) {
    return std::nullopt;
  }
  FileStatus status;
  status.regular_file = (info.stx_mask & STATX_TYPE) != 0 && S_ISREG(info.stx_mode);
  if ((info.stx_mask & STATX_SIZE) != 0) status.size = info.stx_size;
  if ((info.stx_mask & STATX_MTIME) != 0)
    status.modified = FileTimestamp{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
  // Not every file system records a birth time; without one, created keeps its default.
  if ((info.stx_mask & STATX_BTIME) != 0) status.created = FileTimestamp{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
  // The device numbers have no mask bit to test.
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  if ((info.stx_mask & STATX_INO) != 0) status.inode = info.stx_ino;
  return status;
}

// The open file itself; one call gives type, size and times.
inline std::optional<FileStatus> descriptor_status(int fd) { return statx_status(fd, "", AT_EMPTY_PATH); }

}  // namespace tidelark::platform
