#include "cli/folder_arg.hpp"

#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"

namespace tidelark::cli {

std::optional<std::string> folder_problem(const std::string& dir) {
  const auto kind = platform::path_kind(platform::path_from_text(dir));
  if (!kind) return dir + ": " + kind.error();
  if (*kind == platform::PathKind::Nothing) return dir + ": no such folder";
  if (*kind != platform::PathKind::Folder) return dir + ": not a folder";
  return std::nullopt;
}

std::string clean_folder(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace tidelark::cli
