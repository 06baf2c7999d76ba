#include "core/file_mover.hpp"

#include <filesystem>

#include "core/naming.hpp"
#include "platform/file_ops.hpp"
#include "platform/trash.hpp"

namespace tidelark::core {

namespace fs = std::filesystem;

std::expected<std::vector<std::string>, std::string> move_files(const std::vector<std::string>& paths,
                                                                const std::string& target_folder) {
  const fs::path folder(target_folder);
  if (!platform::target_exists(folder)) {
    if (auto made = platform::make_directories(folder); !made) return std::unexpected(made.error());
  }
  std::vector<std::string> moved;
  moved.reserve(paths.size());
  for (const auto& path : paths) {
    auto name = path_file_name(path);
    if (!name) return std::unexpected(std::string("Invalid file path"));
    // A dangling link counts as taken too: the rename would refuse it anyway.
    fs::path target = folder / *name;
    for (unsigned long n = 1; platform::entry_exists(target); ++n) target = folder / numbered_name(*name, n);
    if (auto done = platform::rename_no_replace(path, target); !done) return std::unexpected(done.error());
    moved.push_back(target.string());
  }
  return moved;
}

std::expected<std::uint64_t, std::string> delete_files(const std::vector<std::string>& paths) {
  std::uint64_t count = 0;
  for (const auto& path : paths) {
    if (!platform::target_exists(path)) continue;
    if (auto trashed = platform::move_to_trash(path); !trashed) return std::unexpected(trashed.error());
    ++count;
  }
  return count;
}

}  // namespace tidelark::core
