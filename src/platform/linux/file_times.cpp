#include "platform/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tidelark::platform {

std::optional<FileStatus> file_status(const std::filesystem::path& path) {
  struct statx info{};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
              &info) != 0) {
    return std::nullopt;
  }
  FileStatus status;
  status.regular_file = (info.stx_mask & STATX_TYPE) != 0 && S_ISREG(info.stx_mode);
  if ((info.stx_mask & STATX_SIZE) != 0) status.size = info.stx_size;
  if ((info.stx_mask & STATX_MTIME) != 0)
    status.modified = FileTimestamp{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
  if ((info.stx_mask & STATX_BTIME) != 0) status.created = FileTimestamp{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
  return status;
}

}  // namespace tidelark::platform
