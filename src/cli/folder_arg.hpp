#pragma once

#include <optional>
#include <string>

namespace tidelark::cli {

// Why DIR cannot be worked on ("no such folder", "not a folder"), or
// nothing when it is a folder. The commands themselves answer an empty list
// for such a path; a person should hear what is wrong instead.
std::optional<std::string> folder_problem(const std::string& dir);

// DIR without trailing separators (a root keeps its own), so joined paths
// read well.
std::string clean_folder(std::string dir);

}  // namespace tidelark::cli
