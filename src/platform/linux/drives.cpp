#include "platform/drives.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "platform/linux/mountinfo.hpp"
#include "platform/path_text.hpp"
#include "platform/whole_file.hpp"

namespace tidelark::platform {

std::vector<std::string> list_drive_roots() {
  std::vector<std::string> roots = {"/"};
  // A few KiB even with many containers; the cap only keeps a read bounded.
  auto text = read_whole_file("/proc/self/mountinfo", std::uint64_t{16} * 1024 * 1024);
  if (!text) return roots;
  for (const auto& point : linux_mounts::browsable_mount_points(*text)) {
    // Containers bind single files (/etc/hosts) from the disk; only folders are roots.
    struct stat st{};
    if (stat(point.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) roots.push_back(path_text(point));
  }
  // Replacing bad bytes can move a name; the order is that of the texts shown.
  std::sort(roots.begin() + 1, roots.end());
  return roots;
}

}  // namespace tidelark::platform
