#include "platform/drives.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/linux/mountinfo.hpp"
#include "platform/path_text.hpp"

namespace tidelark::platform {

std::vector<std::string> list_drive_roots() {
  std::vector<std::string> roots = {"/"};
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return roots;
  std::ostringstream text;
  text << in.rdbuf();
  for (const auto& point : linux_mounts::browsable_mount_points(text.str())) {
    // Containers bind single files (/etc/hosts) from the disk; only folders are roots.
    struct stat st{};
    if (stat(point.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) roots.push_back(path_text(point));
  }
  // Replacing bad bytes can move a name; the order is that of the texts shown.
  std::sort(roots.begin() + 1, roots.end());
  return roots;
}

}  // namespace tidelark::platform
