#include "core/file_mover.hpp"

#include <filesystem>
#include <set>

#include "core/batch.hpp"
#include "core/naming.hpp"
#include "platform/batch_files.hpp"
#include "platform/file_ops.hpp"

namespace tidelark::core {

namespace fs = std::filesystem;

std::expected<std::vector<std::string>, std::string> move_files(const std::vector<std::string>& paths,
                                                                const std::string& target_folder) {
  const fs::path folder(target_folder);
  const auto folder_id = platform::file_identity(folder);
  std::vector<std::string> result;
  result.reserve(paths.size());
  std::vector<MoveRequest> requests;
  std::set<std::string> given;
  for (const auto& path : paths) {
    auto name = path_file_name(path);
    if (!name) return std::unexpected(check_failure_prefix(BatchKind::Move) + path + ": 不是一个文件的路径");
    // Already in that folder: nothing to do, and no "_1" copy of its name.
    auto parent = platform::file_identity(fs::absolute(fs::path(path)).parent_path());
    if (folder_id && parent && folder_id->device == parent->device && folder_id->inode == parent->inode) {
      result.push_back(path);
      continue;
    }
    // A dangling link counts as taken too: the rename would refuse it anyway.
    fs::path target = folder / *name;
    for (unsigned long n = 1; platform::entry_exists(target) || given.contains(target.string()); ++n) {
      target = folder / numbered_name(*name, n);
    }
    given.insert(target.string());
    requests.push_back({path, target.string(), std::nullopt});
    result.push_back(target.string());
  }
  auto checked = preflight(BatchKind::Move, std::move(requests), true);
  if (!checked.problems.empty()) {
    return std::unexpected(check_failure_prefix(BatchKind::Move) + checked.problems.front().text);
  }
  if (checked.plan.folders.empty()) checked.plan.folders.push_back(folder.string());
  auto ran = run_batch(checked.plan);
  if (!ran) return std::unexpected(ran.error());
  return result;
}

std::expected<std::uint64_t, std::string> delete_files(const std::vector<std::string>& paths) {
  BatchPlan plan;
  plan.kind = BatchKind::Trash;
  std::set<std::string> seen;
  std::vector<std::string> involved;
  for (const auto& path : paths) {
    if (!platform::target_exists(path)) continue;
    auto identity = platform::file_identity(path);
    std::string absolute = fs::absolute(fs::path(path)).lexically_normal().string();
    if (!identity || !seen.insert(absolute).second) continue;
    BatchStep step;
    step.action = BatchStep::Action::Trash;
    step.source = absolute;
    step.identity = *identity;
    plan.steps.push_back(std::move(step));
    if (plan.folder.empty()) plan.folder = fs::path(absolute).parent_path().string();
  }
  auto ran = run_batch(plan);
  if (!ran) return std::unexpected(ran.error());
  return ran->done;
}

}  // namespace tidelark::core
