#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace tidelark::platform {

// Sends one file or folder to the user's trash, from where it can be
// restored. A file that cannot be trashed is left in place and the trash
// facility's own description of the fault comes back; nothing is ever
// deleted outright.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

// One item of a freedesktop trash: the trashed file and its .trashinfo.
struct TrashedFile {
  std::filesystem::path file;
  std::filesystem::path info;
  std::filesystem::path original;  // the Path= of the info, made absolute
};

// The items of the trashes a file from `folder` can have gone to (the
// user's own, and the one at the top of the file system holding `folder`),
// by device and inode of the trashed file. Items without a readable info
// file are left out.
std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile> trash_items(const std::filesystem::path& folder);

}  // namespace tidelark::platform
