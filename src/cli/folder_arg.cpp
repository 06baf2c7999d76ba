#include "cli/folder_arg.hpp"

#include <filesystem>

#include "platform/path_text.hpp"

namespace tidelark::cli {

std::optional<std::string> folder_problem(const std::string& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(platform::path_from_text(dir), ec);
  if (!std::filesystem::exists(status)) return dir + ": no such folder";
  if (!std::filesystem::is_directory(status)) return dir + ": not a folder";
  return std::nullopt;
}

std::string clean_folder(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace tidelark::cli
