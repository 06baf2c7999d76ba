#pragma once

// The one walk over a folder's own entries, for the planners and the
// companion grouping.

#include <filesystem>
#include <system_error>

namespace tidelark {

struct FolderEntry {
  const std::filesystem::directory_entry& entry;
  bool file;    // a regular file, or a link to one
  bool folder;  // a folder itself, never a link to one
};

// Calls `on_entry(FolderEntry)` for each entry of `folder` in listing order.
// A folder that cannot be read gives nothing; a listing error ends the walk.
template <class OnEntry>
void for_each_folder_entry(const std::filesystem::path& folder, OnEntry on_entry) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code type_ec;
    const bool link = it->is_symlink(type_ec);
    const bool file = it->is_regular_file(type_ec);
    const bool dir = !link && it->is_directory(type_ec);
    on_entry(FolderEntry{*it, file, dir});
  }
}

}  // namespace tidelark
