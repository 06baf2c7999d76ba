/*
 * Turns a folder typed by the user into a usable path and explains in words why a path is not a
 * folder.
 */
#include "cli/folder_arg.hpp"

#include <filesystem>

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
  // A root keeps its separator: "C:" alone names that drive's working folder.
  std::filesystem::path path = platform::path_from_text(dir);
  // "photos/" has no filename but a relative path, so its parent "photos" is returned; "/" has no
  // relative path and comes back as typed.
  if (path.has_filename() || !path.has_relative_path()) return dir;
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return platform::narrow_name(path);
}

}  // namespace tidelark::cli
