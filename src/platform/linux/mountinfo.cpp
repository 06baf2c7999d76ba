/*
 * Turns the text of a mountinfo table into the list of mount points worth offering to a user.
 * parse_mountinfo cuts each line into fields and decodes the escaped ones, is_browsable judges one
 * entry by its mount point, type and source, and browsable_mount_points chains the two. The views
 * from split_fields point into the caller's text, so the entries take copies of what they keep.
 */
#include "platform/linux/mountinfo.hpp"

#include <algorithm>
#include <array>

namespace tidelark::platform::linux_mounts {
namespace {

// The kernel writes space, tab, newline and backslash in paths as \ooo.
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so the value fits one byte: \040 gives 0*64 + 4*8 + 0 = 32, a
    // space. A backslash not followed by three such digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // Empty pieces are dropped, so a doubled space does not shift the field numbers
    // parse_mountinfo relies on.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A slash must follow the prefix: /dev covers /dev and /dev/shm, but not /devices.
bool starts_with_dir(std::string_view path, std::string_view dir) {
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

constexpr std::array<std::string_view, 17> kNetworkTypes = {
    "nfs",      "nfs4",      "cifs",       "smb3",        "smbfs",     "ncpfs",          "afs",   "ceph",       "9p",
    "virtiofs", "glusterfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.glusterfs", "davfs", "fuse.davfs2"};

// Local file systems whose source is not a device node.
constexpr std::array<std::string_view, 1> kDevicelessLocalTypes = {"zfs"};

// Read-only images (snaps, live media) sit on loop devices but are not user
// storage.
constexpr std::array<std::string_view, 1> kImageTypes = {"squashfs"};

// Where the kernel and packaging tools keep their own mounts.
constexpr std::array<std::string_view, 4> kSystemTrees = {"/proc", "/sys", "/dev", "/snap"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

}  // namespace

std::vector<MountInfoEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto fields = split_fields(text.substr(start, end - start));
    start = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source [super-options]
    if (fields.size() < 9) continue;
    // The optional fields vary in number, so the search for the dash starts after the six fixed
    // ones; the dash, type and source must all be there.
    auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
    if (separator == fields.end() || fields.end() - separator < 3) continue;
    if (!fields[4].starts_with('/')) continue;
    entries.push_back({unescape(fields[3]), unescape(fields[4]), std::string(separator[1]), unescape(separator[2])});
  }
  return entries;
}

bool is_browsable(const MountInfoEntry& entry) {
  for (auto tree : kSystemTrees) {
    if (starts_with_dir(entry.mount_point, tree)) return false;
  }
  // These types are accepted before the source is looked at, because a source such as host:/export
  // would fail the /dev/ test below.
  if (listed(kNetworkTypes, entry.fs_type) || listed(kDevicelessLocalTypes, entry.fs_type)) return true;
  return entry.source.starts_with("/dev/") && !listed(kImageTypes, entry.fs_type);
}

std::vector<std::string> browsable_mount_points(std::string_view mountinfo_text) {
  std::vector<std::string> points;
  for (auto& entry : parse_mountinfo(mountinfo_text)) {
    if (entry.mount_point != "/" && is_browsable(entry)) points.push_back(std::move(entry.mount_point));
  }
  // unique drops only neighbouring repeats, so the sort has to come first; a mount point repeats
  // when several mounts are stacked on it.
  std::ranges::sort(points);
  auto repeats = std::ranges::unique(points);
  points.erase(repeats.begin(), repeats.end());
  return points;
}

}  // namespace tidelark::platform::linux_mounts
