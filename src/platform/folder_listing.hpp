#pragma once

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

}  // namespace tidelark::platform
