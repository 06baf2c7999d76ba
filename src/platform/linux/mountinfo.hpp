#pragma once

// Reading /proc/self/mountinfo, kept free of I/O so any table can be tested.

#include <string>
#include <string_view>
#include <vector>

namespace tidelark::platform::linux_mounts {

struct MountInfoEntry {
  std::string root;         // the part of the file system mounted here
  std::string mount_point;  // octal escapes decoded
  std::string fs_type;
  std::string source;  // octal escapes decoded
};

// One entry per well-formed line; malformed lines are skipped.
std::vector<MountInfoEntry> parse_mountinfo(std::string_view text);

// A disk or network share that holds user files, not a kernel or container
// internal.
bool is_browsable(const MountInfoEntry& entry);

// The browsable mount points other than "/", byte-sorted, without repeats.
std::vector<std::string> browsable_mount_points(std::string_view mountinfo_text);

}  // namespace tidelark::platform::linux_mounts
