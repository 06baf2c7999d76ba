#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark::platform {

struct SubFolder {
  std::string name;  // UTF-8 text of the entry's own name
  std::string path;  // parent joined with the name, as UTF-8 text
};

// The folders directly inside `parent`, links followed (a link to a folder
// counts, a dangling link does not), in the order the system lists them.
// A folder that cannot be read gives an empty list; an entry that cannot be
// examined is skipped.
std::vector<SubFolder> list_subfolders(std::string_view parent);

// Whether `path` is a folder (links followed) whose entries can be listed.
bool folder_readable(std::string_view path);

// What an entry leads to, links followed: a link to a file is a File; a
// dangling link, or one the system cannot look through, is Other.
enum class EntryKind { File, Folder, Other };

struct FolderItem {
  std::filesystem::path name;  // the entry's own name, in the system's form
  EntryKind kind;
  bool link;  // the entry itself is a link (or a junction), whatever it leads to
};

// Every entry of `folder` but "." and "..", in the order the system lists
// them, at any depth of path (past MAX_PATH on Windows). A folder that
// cannot be read gives none; an error while listing ends the list there.
std::vector<FolderItem> list_folder(const std::filesystem::path& folder);

}  // namespace tidelark::platform
