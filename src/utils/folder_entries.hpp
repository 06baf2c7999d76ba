#pragma once

// The one walk over a folder's own entries, for the planners and the
// companion grouping.

#include <filesystem>

#include "platform/folder_listing.hpp"

namespace tidelark {

struct FolderEntry {
  std::filesystem::path path;         // the folder joined with the name
  const std::filesystem::path& name;  // the entry's own name
  bool file;                          // a regular file, or a link to one
  bool folder;                        // a folder itself, never a link to one
};

// Calls `on_entry(FolderEntry)` for each entry of `folder` in listing order.
// A folder that cannot be read gives nothing; a listing error ends the walk.
template <class OnEntry>
void for_each_folder_entry(const std::filesystem::path& folder, OnEntry on_entry) {
  for (const auto& item : platform::list_folder(folder)) {
    on_entry(FolderEntry{folder / item.name, item.name, item.kind == platform::EntryKind::File,
                         item.kind == platform::EntryKind::Folder && !item.link});
  }
}

}  // namespace tidelark
