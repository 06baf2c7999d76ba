/*
 * Turns a list of paths into one batch plan, either a move into a folder or a trip to the trash,
 * and hands it to run_batch(). Both functions ask a CompanionFinder which other files must go
 * along, and leave out paths that need no work. For a move, companions are gathered before names
 * are chosen, and preflight() must report no problem before the batch runs. A refusal on that way
 * calls remember_refused_run(), since run_batch() is then not reached to record it.
 */
#include "core/file_mover.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "core/batch.hpp"
#include "core/naming.hpp"
#include "platform/batch_files.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"

namespace tidelark::core {

namespace fs = std::filesystem;

namespace {

// The companions of given paths, read once per folder.
class CompanionFinder {
 public:
  explicit CompanionFinder(const CompanionRule& rule) : rule_(rule) {}

  // The paths of the companions of `path` (none when it is not a main file).
  std::vector<std::string> of(const std::string& path) {
    if (!rule_.keep) return {};
    const fs::path file = platform::path_from_text(path);
    // A bare name such as "a.jpg" has no parent, so the current folder is read; the paths built
    // below still use the empty parent and stay bare too.
    const std::string folder = file.parent_path().empty() ? "." : platform::narrow_name(file.parent_path());
    auto it = folders_.find(folder);
    if (it == folders_.end())
      it = folders_.emplace(folder, companions::folder_groups(folder, rule_.include_raw_files)).first;
    auto members = it->second.find(platform::narrow_name(file.filename()));
    if (members == it->second.end()) return {};
    std::vector<std::string> out;
    for (const auto& name : members->second)
      out.push_back(platform::narrow_name(file.parent_path() / platform::path_from_text(name)));
    return out;
  }

 private:
  CompanionRule rule_;
  // Folder as spelled, then main file name, then the names of its companions. Each folder stays as
  // first read, so later changes on disk go unseen.
  std::map<std::string, std::unordered_map<std::string, std::vector<std::string>>> folders_;
};

}  // namespace

std::expected<std::vector<std::string>, std::string> move_files(const std::vector<std::string>& paths,
                                                                const std::string& target_folder,
                                                                const CompanionRule& rule) {
  const fs::path folder = platform::path_from_text(target_folder);
  const auto folder_id = platform::file_identity(folder);
  CompanionFinder finder(rule);
  // Companions of given files, found first: one given as well moves with its main.
  std::vector<std::vector<std::string>> members_of(paths.size());
  std::set<std::string> member_paths;
  // Covers every path before names are chosen, because a companion may stand ahead of its main in
  // the list.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    members_of[i] = finder.of(paths[i]);
    for (const auto& m : members_of[i]) member_paths.insert(platform::absolute_normal(m));
  }
  // An empty entry means not decided yet; the loop after the naming fills those.
  std::vector<std::string> result(paths.size());
  std::map<std::string, std::string> moved_to;  // absolute source -> target, for companions given too
  std::vector<MoveRequest> requests;
  // Same-stem files there count as taken: they would pair up with strangers.
  TakenNames taken;
  std::size_t group = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    auto name = path_file_name(path);
    if (!name) {
      remember_refused_run();
      return std::unexpected(check_failure_prefix(BatchKind::Move) + path + ": 不是一个文件的路径");
    }
    // Already in that folder: nothing to do, and no "_1" copy of its name.
    auto parent = platform::file_identity(fs::absolute(platform::path_from_text(path)).parent_path());
    // Compares identities rather than text, so another spelling of the same folder still matches.
    if (folder_id && parent && folder_id->device == parent->device && folder_id->inode == parent->inode) {
      result[i] = path;
      continue;
    }
    if (member_paths.contains(platform::absolute_normal(path))) continue;  // goes with its main
    std::vector<std::string> member_names;
    for (const auto& m : members_of[i])
      member_names.push_back(platform::narrow_name(platform::path_from_text(m).filename()));
    auto targets = taken.take_group(platform::narrow_name(folder), *name, member_names);
    // Groups count from 1, as 0 marks a file on its own. When a step fails, run_batch() tries to
    // put back the finished members of its non-zero group.
    if (!member_names.empty()) ++group;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      // targets[0] belongs to the main file, so companion k - 1 takes targets[k].
      const std::string& source = k == 0 ? path : members_of[i][k - 1];
      moved_to[platform::absolute_normal(source)] = targets[k];
      requests.push_back({source, targets[k], std::nullopt, member_names.empty() ? 0 : group});
    }
    result[i] = targets[0];
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Companions skipped above take the target chosen through their main; a path without a request
    // is given back unchanged.
    if (!result[i].empty()) continue;
    auto it = moved_to.find(platform::absolute_normal(paths[i]));
    result[i] = it != moved_to.end() ? it->second : paths[i];
  }
  auto checked = preflight(BatchKind::Move, std::move(requests), true);
  if (!checked.problems.empty()) {
    remember_refused_run();
    return std::unexpected(check_failure_prefix(BatchKind::Move) + checked.problems.front().text);
  }
  // run_batch() creates the listed folders even when no steps are left, so the target folder
  // exists after a move that had nothing to do.
  if (checked.plan.folders.empty()) checked.plan.folders.push_back(platform::narrow_name(folder));
  auto ran = run_batch(checked.plan);
  if (!ran) return std::unexpected(ran.error());
  // These paths were chosen before the run and hold after it, because run_batch() succeeds only
  // when each step has reached its target.
  return result;
}

std::expected<std::uint64_t, std::string> delete_files(const std::vector<std::string>& given,
                                                       const CompanionRule& rule) {
  BatchPlan plan;
  plan.kind = BatchKind::Trash;
  std::set<std::string> seen;
  CompanionFinder finder(rule);
  std::vector<std::string> paths;
  for (const auto& path : given) {
    paths.push_back(path);
    // Companions follow only a file that is still there; a path already gone does not take them
    // along.
    if (platform::target_exists(platform::path_from_text(path))) {
      for (auto& m : finder.of(path)) paths.push_back(std::move(m));
    }
  }
  for (const auto& path : paths) {
    if (!platform::target_exists(platform::path_from_text(path))) continue;
    auto identity = platform::file_identity(platform::path_from_text(path));
    std::string absolute = platform::narrow_name(fs::absolute(platform::path_from_text(path)).lexically_normal());
    // A companion that was also given by the caller appears twice in the list. It must become one
    // step, as a second would look for a file already trashed.
    if (!identity || !seen.insert(absolute).second) continue;
    BatchStep step;
    step.action = BatchStep::Action::Trash;
    step.source = absolute;
    step.identity = *identity;
    plan.steps.push_back(std::move(step));
    // The first file's folder stands for the whole batch, even when later files lie elsewhere.
    if (plan.folder.empty()) plan.folder = platform::narrow_name(platform::path_from_text(absolute).parent_path());
  }
  auto ran = run_batch(plan);
  if (!ran) return std::unexpected(ran.error());
  return ran->done;
}

}  // namespace tidelark::core
