/*
 * Forwards to statx_status with AT_FDCWD, so relative paths resolve against the current directory.
 */
#include "platform/file_times.hpp"

#include "platform/linux/statx_status.hpp"

namespace tidelark::platform {

std::optional<FileStatus> file_status(const std::filesystem::path& path) {
  return statx_status(AT_FDCWD, path.c_str(), 0);
}

}  // namespace tidelark::platform
