/*
 * Plans which files of a folder move into dated folders, or up out of its subfolders, and runs a
 * list of such moves as one batch. Planning lists the folders, joins mains with their companions
 * and lets one TakenNames pick the targets for the whole plan. Execution starts from the list of
 * operations alone: it pairs companions again, runs the preflight, and starts the batch only if
 * that yields a plan.
 */
#include "core/archiver.hpp"

#include <filesystem>
#include <functional>
#include <set>
#include <unordered_map>

#include "core/batch.hpp"
#include "core/naming.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"
#include "utils/folder_entries.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "2023-01-05 120000.jpg": at least 10 bytes, "DDDD-DD-" at the start.
bool names_a_month(std::string_view name) {
  // This also keeps the fixed indexes below, up to 7, inside the name. Only the shape is tested,
  // not the month's range: "2023-99-xx" passes, and ByYearMonth files it under "202399".
  if (name.size() < 10) return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!is_ascii_digit(name[i])) return false;
  }
  return name[4] == '-' && name[7] == '-';
}

// The files of one folder as groups: a main and its companions with
// `rule.keep`, every file on its own otherwise. Listing order.
struct FileGroup {
  std::string main;
  std::vector<std::string> members;
};

// Works in two passes: the first collects the companions that will travel with a wanted main, the
// second walks the listing and builds the groups. The second pass sets the order of the result,
// because the unordered map has none.
std::vector<FileGroup> folder_files(const fs::path& folder, const CompanionRule& rule,
                                    const std::function<bool(const std::string&)>& wanted) {
  std::unordered_map<std::string, std::vector<std::string>> groups;
  std::set<std::string, std::less<>> members;
  if (rule.keep) {
    groups = companions::folder_groups(platform::narrow_name(folder), rule.include_raw_files);
    for (const auto& [main, names] : groups) {
      // Companions of an unwanted main stay out of `members`, so the second pass judges them by
      // their own names and may plan them as mains.
      if (!wanted(main)) continue;
      for (const auto& m : names) members.insert(m);
    }
  }
  std::vector<FileGroup> out;
  for_each_folder_entry(folder, [&](const FolderEntry& e) {
    if (!e.file) return;
    std::string name = platform::narrow_name(e.name);
    // A name in `members` is skipped because it comes along in its main's group; listing it here
    // too would plan two moves for one file. `wanted` is not asked about such a companion.
    if (members.contains(name) || !wanted(name)) return;
    FileGroup group{name, {}};
    if (auto it = groups.find(name); it != groups.end()) group.members = it->second;
    out.push_back(std::move(group));
  });
  return out;
}

void plan_group(std::vector<ArchiveOperation>& plan, TakenNames& taken, const fs::path& from, const fs::path& to,
                const FileGroup& group, const std::string& label) {
  // The targets come in the order main, then members, which is why member k takes targets[k + 1].
  auto targets = taken.take_group(platform::narrow_name(to), group.main, group.members);
  plan.push_back({platform::narrow_name(from / platform::path_from_text(group.main)), targets[0], label});
  for (std::size_t k = 0; k < group.members.size(); ++k)
    plan.push_back({platform::narrow_name(from / platform::path_from_text(group.members[k])), targets[k + 1], label});
}

}  // namespace

std::vector<ArchiveOperation> plan_archive(const std::string& folder_path, ArchiveMode mode,
                                           const CompanionRule& rule) {
  std::vector<ArchiveOperation> plan;
  // Shared by the whole plan, so that a.jpg from two subfolders does not get the same target
  // twice.
  TakenNames taken;
  const fs::path folder = platform::path_from_text(folder_path);
  if (mode == ArchiveMode::MergeSubfolders) {
    // Links to folders are not merged: only folders themselves.
    for_each_folder_entry(folder, [&](const FolderEntry& sub) {
      if (!sub.folder) return;
      std::string sub_name = platform::narrow_name(sub.name);
      // In this mode a name needs no date, so the filter accepts every file of the subfolder.
      for (const auto& group : folder_files(sub.path, rule, [](const std::string&) { return true; }))
        plan_group(plan, taken, sub.path, folder, group, sub_name);
    });
    return plan;
  }
  // A companion follows its main into the main's dated folder.
  for (const auto& group : folder_files(folder, rule, [](const std::string& name) { return names_a_month(name); })) {
    const std::string& name = group.main;
    // "2023-01-05 120000.jpg" gives "2023" by year and "202301" by year and month. names_a_month
    // has already ensured that these positions exist and hold digits.
    std::string dated = mode == ArchiveMode::ByYear ? name.substr(0, 4) : name.substr(0, 4) + name.substr(5, 2);
    plan_group(plan, taken, folder, folder / platform::path_from_text(dated), group, dated);
  }
  return plan;
}

Preflight preflight_archive(const std::vector<ArchiveOperation>& operations, const CompanionRule& rule) {
  std::vector<MoveRequest> requests;
  requests.reserve(operations.size());
  // One request per operation, in the same order, so that a request's index is also its
  // operation's index.
  for (const auto& op : operations) requests.push_back({op.old_path, op.new_path, std::nullopt});
  group_companions(requests, rule);
  // The dated folders are made by the batch.
  return preflight(BatchKind::Archive, std::move(requests), true);
}

std::expected<void, std::string> execute_archive(const std::vector<ArchiveOperation>& operations,
                                                 const CompanionRule& rule) {
  auto plan = plan_or_error(preflight_archive(operations, rule));
  // A refused plan returns here, before run_batch is called.
  if (!plan) return std::unexpected(plan.error());
  auto ran = run_batch(*plan);
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace tidelark::core
