#pragma once

#include <string>
#include <vector>

namespace tidelark::platform {

// The roots a user can browse from, as UTF-8 paths: "/" first, then the mount
// points of disks and network shares, sorted. Never fails; what cannot be read
// is left out.
std::vector<std::string> list_drive_roots();

}  // namespace tidelark::platform
