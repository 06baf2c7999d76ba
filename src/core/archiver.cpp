#include "core/archiver.hpp"

#include <filesystem>
#include <set>

#include "core/batch.hpp"
#include "core/naming.hpp"
#include "platform/file_ops.hpp"
#include "utils/folder_entries.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "2023-01-05 120000.jpg": at least 10 bytes, "DDDD-DD-" at the start.
bool names_a_month(std::string_view name) {
  if (name.size() < 10) return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!is_ascii_digit(name[i])) return false;
  }
  return name[4] == '-' && name[7] == '-';
}

class UniqueTargets {
 public:
  std::string take(const fs::path& folder, const std::string& name) {
    std::string target = (folder / name).string();
    for (unsigned long n = 1; !given_.insert(target).second; ++n) target = (folder / numbered_name(name, n)).string();
    return target;
  }

 private:
  std::set<std::string, std::less<>> given_;
};

}  // namespace

std::vector<ArchiveOperation> plan_archive(const std::string& folder_path, ArchiveMode mode) {
  std::vector<ArchiveOperation> plan;
  UniqueTargets targets;
  const fs::path folder(folder_path);
  if (mode == ArchiveMode::MergeSubfolders) {
    // Links to folders are not merged: only folders themselves.
    for_each_folder_entry(folder, [&](const FolderEntry& sub) {
      if (!sub.folder) return;
      std::string sub_name = sub.entry.path().filename().string();
      for_each_folder_entry(sub.entry.path(), [&](const FolderEntry& e) {
        if (!e.file) return;
        plan.push_back({e.entry.path().string(), targets.take(folder, e.entry.path().filename().string()), sub_name});
      });
    });
    return plan;
  }
  for_each_folder_entry(folder, [&](const FolderEntry& e) {
    if (!e.file) return;
    std::string name = e.entry.path().filename().string();
    if (!names_a_month(name)) return;
    std::string dated = mode == ArchiveMode::ByYear ? name.substr(0, 4) : name.substr(0, 4) + name.substr(5, 2);
    plan.push_back({e.entry.path().string(), targets.take(folder / dated, name), dated});
  });
  return plan;
}

Preflight preflight_archive(const std::vector<ArchiveOperation>& operations) {
  std::vector<MoveRequest> requests;
  requests.reserve(operations.size());
  for (const auto& op : operations) requests.push_back({op.old_path, op.new_path, std::nullopt});
  // The dated folders are made by the batch.
  return preflight(BatchKind::Archive, std::move(requests), true);
}

std::expected<void, std::string> execute_archive(const std::vector<ArchiveOperation>& operations) {
  auto plan = plan_or_error(preflight_archive(operations));
  if (!plan) return std::unexpected(plan.error());
  auto ran = run_batch(*plan);
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace tidelark::core
