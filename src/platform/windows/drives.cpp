#include "platform/drives.hpp"

#include <windows.h>

namespace tidelark::platform {

// The drive letters in use, A:\ to Z:\, in that order; a drive without a
// medium (an empty card reader) is still listed, as Explorer does.
std::vector<std::string> list_drive_roots() {
  std::vector<std::string> roots;
  const DWORD drives = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1U << letter)) == 0) continue;
    roots.push_back(std::string(1, static_cast<char>('A' + letter)) + ":\\");
  }
  return roots;
}

}  // namespace tidelark::platform
