// The check before a batch runs: every conflict rule of a batch is here.

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/batch.hpp"
#include "platform/file_ops.hpp"
#include "platform/name_rules.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "utils/companions.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;
using Action = BatchStep::Action;

constexpr std::size_t kMaxNameBytes = 255;

// Why `name` cannot be one file name; empty when it can.
std::string name_fault(std::string_view name) {
  if (name.empty()) return "新文件名为空";
  if (name == "." || name == "..") return "新文件名不能是 \".\" 或 \"..\"";
  if (name.find('/') != std::string_view::npos) return "新文件名不能含有 \"/\"";
  if (name.find('\0') != std::string_view::npos) return "新文件名不能含有空字符";
  if (name.size() > kMaxNameBytes) return "新文件名超过 255 字节";
  // Asked last, so the general rules above give their own wording first.
  return platform::system_name_fault(name);
}

// fn(i) for every i below `count`, on a few threads when there are many:
// a large batch spends its check on looking files up, one at a time.
template <class Fn>
void in_parallel(std::size_t count, const Fn& fn) {
  constexpr std::size_t kSerialBelow = 1024;
  constexpr std::size_t kChunk = 256;
  const std::size_t threads =
      count < kSerialBelow ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter hands out ranges of 256, so no index goes to two threads. With 1500 items
    // the last range starts at 1280 and is cut at 1500; a thread that draws 1536 stops.
    for (std::size_t start = next.fetch_add(kChunk); start < count; start = next.fetch_add(kChunk)) {
      for (std::size_t i = start; i < std::min(start + kChunk, count); ++i) fn(i);
    }
  };
  // A jthread joins when destroyed. The vector is declared after next and work, so it goes first
  // and the threads end before the things they refer to; fn must also bear being called from
  // several threads at once.
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  // The calling thread takes its share, which is why the helpers number one less than threads.
  work();
}

// A normal path's text up to its last separator: two paths with the same
// key are in the same folder, without taking either apart.
std::string_view folder_key(std::string_view normal) {
  // The result points into the argument and must not outlive it. "/p/a.jpg" gives "/p"; a file in
  // the root gives an empty key, as does text without a separator.
  const auto cut = normal.rfind(static_cast<char>(fs::path::preferred_separator));
  return normal.substr(0, cut == std::string_view::npos ? 0 : cut);
}

// The longest folder that holds every path.
std::string common_folder(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  fs::path common = platform::path_from_text(paths.front()).parent_path();
  std::string_view last_seen;  // most paths of a batch share one folder
  for (const auto& path : paths) {
    // Neighbours in the same folder cannot change the result, so the comparison by path parts is
    // skipped for them.
    if (folder_key(path) == last_seen) continue;
    last_seen = folder_key(path);
    fs::path folder = platform::path_from_text(path).parent_path();
    while (!common.empty()) {
      auto [c, f] = std::mismatch(common.begin(), common.end(), folder.begin(), folder.end());
      if (c == common.end()) break;
      // A root is its own parent: paths on two drives share no folder.
      fs::path up = common.parent_path();
      common = up == common ? fs::path() : std::move(up);
    }
  }
  return platform::narrow_name(common);
}

// Whether a target's folder can take it: for renames it must exist; when
// folders are made first, the nearest existing one must be a folder.
std::string folder_fault(const fs::path& folder, bool make_folders,
                         std::unordered_map<std::string, std::string>& seen) {
  // One answer per folder, good ones included. make_folders is not part of the key, so a map
  // belongs to a single check.
  auto key = platform::narrow_name(folder);
  if (auto it = seen.find(key); it != seen.end()) return it->second;
  std::string fault;
  using platform::PathKind;
  if (!make_folders) {
    // A lookup that failed does not equal Folder either, so an unreadable place is reported like a
    // missing one.
    if (platform::path_kind(folder) != PathKind::Folder) fault = "目标文件夹不存在: " + key;
  } else {
    // A place the system cannot look at is passed over: making the folder
    // reports it with the system's own words.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
      const auto kind = platform::path_kind(at);
      // Stops at the first level where something is known to exist: for "/p/2024/05" with only
      // "/p" there, the third look decides.
      if (kind && *kind != PathKind::Nothing) {
        if (*kind != PathKind::Folder) fault = "目标文件夹的位置被文件占用: " + platform::narrow_name(at);
        break;
      }
      if (at.parent_path() == at) break;
    }
  }
  seen.emplace(key, fault);
  return fault;
}

}  // namespace

const char* conflict_kind_name(ConflictKind kind) {
  switch (kind) {
    case ConflictKind::BadPath:
      return "bad_path";
    case ConflictKind::BadName:
      return "bad_name";
    case ConflictKind::SourceMissing:
      return "source_missing";
    case ConflictKind::SourceTwice:
      return "source_twice";
    case ConflictKind::SameTarget:
      return "same_target";
    case ConflictKind::TargetFolder:
      return "target_folder";
    case ConflictKind::TargetExists:
      return "target_exists";
    case ConflictKind::TemporaryTaken:
      return "temporary_taken";
    case ConflictKind::WaitsForCopy:
      return "waits_for_copy";
  }
  return "bad_path";
}

std::string check_failure_prefix(BatchKind kind) {
  switch (kind) {
    case BatchKind::Rename:
      return "重命名检查失败: ";
    case BatchKind::Archive:
      return "归档检查失败: ";
    case BatchKind::Move:
      return "移动检查失败: ";
    case BatchKind::Trash:
      return "删除检查失败: ";
    case BatchKind::Undo:
      return "撤销检查失败: ";
  }
  return "检查失败: ";
}

// Gives requests whose sources are companions in the same folder a shared group number, which
// preflight() copies into their steps. Requests that already have a number keep it, and without
// rule.keep nothing changes.
void group_companions(std::vector<MoveRequest>& requests, const CompanionRule& rule) {
  if (!rule.keep) return;
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> folders;
  std::unordered_map<std::string, std::size_t> index;  // source path -> request
  // Uses the same normal form as the lookups below, or members would not be found. For a source
  // listed twice, emplace keeps the first request.
  for (std::size_t i = 0; i < requests.size(); ++i) index.emplace(platform::absolute_normal(requests[i].source), i);
  std::size_t next = 0;
  // New numbers start above the highest one given: with groups 0, 3 and 0, the first new group is
  // 4.
  for (const auto& r : requests) next = std::max(next, r.group);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].group != 0) continue;
    const fs::path source(platform::path_from_text(platform::absolute_normal(requests[i].source)));
    const std::string folder = platform::narrow_name(source.parent_path());
    auto [it, fresh] = folders.try_emplace(folder);
    // The folder's groups are worked out once and reused for its other requests.
    if (fresh) it->second = companions::folder_groups(folder, rule.include_raw_files);
    auto members = it->second.find(platform::narrow_name(source.filename()));
    if (members == it->second.end()) continue;
    std::vector<std::size_t> found;
    for (const auto& m : members->second) {
      auto at = index.find(platform::narrow_name(source.parent_path() / platform::path_from_text(m)));
      // A companion joins only if it is itself part of the batch and still has no number; files on
      // disk that nobody asked to move are not pulled in.
      if (at != index.end() && requests[at->second].group == 0) found.push_back(at->second);
    }
    // A file whose companions are not in the batch stays at 0, which stands for no group.
    if (found.empty()) continue;
    requests[i].group = ++next;
    for (std::size_t k : found) requests[k].group = next;
  }
}

std::string temporary_suffix() { return ".tmp_rename_" + std::to_string(platform::current_process_id()); }

// Runs from cheap to costly: text checks first, then disk lookups side by side, then the rules
// that compare requests, in index order. Sources have to be complete before targets are judged,
// because a later request may free an earlier one's target.
Preflight preflight(BatchKind kind, std::vector<MoveRequest> requests, bool make_folders) {
  Preflight out;
  out.plan.kind = kind;
  std::vector<std::string> involved;
  std::vector<std::size_t> index_of;  // plan step -> request index
  std::vector<bool> bad(requests.size(), false);
  // The first problem of a request wins, so the order of the checks decides which reason is shown.
  auto problem = [&](std::size_t i, ConflictKind why, const std::string& text, std::string other = {}) {
    if (bad[i]) return;
    bad[i] = true;
    out.problems.push_back({i, text, why, std::move(other)});
  };

  std::unordered_map<std::string, std::size_t> sources;
  std::vector<std::optional<platform::FileIdentity>> identities(requests.size());
  std::vector<bool> dropped(requests.size(), false);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto& r = requests[i];
    const std::string shown = shown_name(r.source);
    if (r.source.find('\0') != std::string::npos || r.target.find('\0') != std::string::npos) {
      problem(i, ConflictKind::BadPath, shown + ": 路径不能含有空字符");
      continue;
    }
    r.source = platform::absolute_normal(r.source);
    r.target = platform::absolute_normal(r.target);
    // Dropped before the name rules, so a file that keeps its path raises no complaint about its
    // name.
    if (r.source == r.target) {
      dropped[i] = true;
      continue;
    }
    // The typed name is preferred because a "/" in it has vanished into the target's folders: of
    // "/p/a/b" only "b" would be checked.
    std::string fault = r.new_name ? name_fault(*r.new_name)
                                   : name_fault(platform::narrow_name(platform::path_from_text(r.target).filename()));
    if (!fault.empty()) problem(i, ConflictKind::BadName, std::string(shown).append(": ").append(fault));
  }
  // What is at each source and each target, looked up side by side.
  std::vector<std::optional<platform::FileIdentity>> at_target(requests.size());
  // Each call writes its own element of two vectors sized beforehand. bad and dropped may only be
  // read in here: vector<bool> packs its flags into shared words, so writing neighbouring ones
  // from two threads would be a race. That is why missing sources are reported in the loop after
  // this one.
  in_parallel(requests.size(), [&](std::size_t i) {
    if (dropped[i] || bad[i]) return;
    identities[i] = platform::file_identity(platform::path_from_text(requests[i].source));
    at_target[i] = platform::file_identity(platform::path_from_text(requests[i].target));
  });
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (dropped[i] || bad[i]) continue;
    const auto& r = requests[i];
    const std::string shown = shown_name(r.source);
    if (!identities[i]) {
      problem(i, ConflictKind::SourceMissing, shown + ": 源文件不存在");
      continue;
    }
    // Going in index order makes the earlier request the owner of the path and the later one the
    // duplicate.
    if (auto [first, fresh] = sources.emplace(r.source, i); !fresh) {
      problem(i, ConflictKind::SourceTwice, shown + ": 同一个文件在这批操作中出现了两次",
              requests[first->second].source);
    }
  }

  std::unordered_map<std::string, std::size_t> targets;
  std::unordered_map<std::string, std::string> folder_faults;
  std::unordered_map<std::string, std::optional<std::uint64_t>> devices;
  const std::string suffix = temporary_suffix();
  fs::path folder;  // of the last target, which the next one most often shares
  // A start value no key of an absolute path equals. An empty string would not do, since that is
  // the key of a target in the root.
  std::string target_folder_key = "\n";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (dropped[i] || bad[i]) continue;
    const auto& r = requests[i];
    const std::string shown = shown_name(r.source);
    // Compared by name_key() and not by the plain text, so targets count as the same wherever that
    // key does.
    if (auto [it, fresh] = targets.emplace(platform::name_key(r.target), i); !fresh) {
      problem(
          i, ConflictKind::SameTarget,
          shown + ": 与 " + shown_name(requests[it->second].source) + " 的新名称相同 (" + shown_name(r.target) + ")",
          requests[it->second].source);
      continue;
    }
    if (folder_key(r.target) != target_folder_key) {
      target_folder_key = folder_key(r.target);
      folder = platform::path_from_text(r.target).parent_path();
    }
    if (auto fault = folder_fault(folder, make_folders, folder_faults); !fault.empty()) {
      problem(i, ConflictKind::TargetFolder, std::string(shown).append(": ").append(fault),
              platform::narrow_name(folder));
      continue;
    }
    auto [known, fresh_device] = devices.try_emplace(platform::narrow_name(folder));
    // Done once per folder, and an answer without a device is kept as well.
    if (fresh_device) known->second = platform::folder_device(folder);
    const auto& device = known->second;
    BatchStep step;
    step.source = r.source;
    step.target = r.target;
    step.identity = *identities[i];
    step.group = r.group;
    // With a source on device 1 and a folder on device 2 this is a Copy. If the folder's device is
    // unknown it stays a Move.
    step.action = device && *device != step.identity.device ? Action::Copy : Action::Move;
    bool vacated = false;
    // With a going to b and b going to c, b is a source, so a may take it and gets a temporary
    // name. The run does b to c directly before a's two phases, whichever request came first.
    if (auto it = sources.find(r.target); it != sources.end() && !dropped[it->second]) vacated = true;
    if (!vacated) {
      if (const auto& there = at_target[i]) {
        // Only the file itself under another spelling of its name may be there.
        if (!platform::same_file(step.identity, *there)) {
          problem(i, ConflictKind::TargetExists, shown + ": 目标 " + shown_name(r.target) + " 已存在", r.target);
          continue;
        }
      }
    }
    // Copy is tested first: its temporary name must be on the target's file system, so that the
    // last rename does not cross drives.
    if (step.action == Action::Copy) {
      step.temporary = r.target + suffix;
    } else if (vacated) {
      step.temporary = r.source + suffix;
    }
    // The name must be free now, because both kinds of step create it during the run.
    if (!step.temporary.empty() && platform::entry_exists(platform::path_from_text(step.temporary))) {
      problem(i, ConflictKind::TemporaryTaken, shown + ": 临时名称 " + shown_name(step.temporary) + " 已被占用",
              step.temporary);
      continue;
    }
    out.plan.steps.push_back(std::move(step));
    // Pushed together with the step, so index s means the same in both lists.
    index_of.push_back(i);
    involved.push_back(r.source);
    if (kind != BatchKind::Move && kind != BatchKind::Trash) involved.push_back(r.target);
  }
  // A copy's source stays until the copy is whole: no step may count on it
  // being free.
  std::unordered_set<std::string> copied;
  for (const auto& step : out.plan.steps) {
    if (step.action == Action::Copy) copied.insert(step.source);
  }
  if (!copied.empty()) {
    // Runs over the finished steps, as the copy may be planned after the step that wants its
    // source's name. The run leaves copies until last, so such a step would find the name still in
    // use.
    for (std::size_t s = 0; s < out.plan.steps.size(); ++s) {
      if (copied.contains(out.plan.steps[s].target)) {
        problem(index_of[s], ConflictKind::WaitsForCopy,
                shown_name(out.plan.steps[s].source) + ": 目标 " + shown_name(out.plan.steps[s].target) +
                    " 要等另一个盘上的复制完成才空出来",
                out.plan.steps[s].target);
      }
    }
  }
  // Puts problems from the separate loops into request order, so that front() is the lowest
  // request with a problem.
  std::sort(out.problems.begin(), out.problems.end(),
            [](const PreflightProblem& a, const PreflightProblem& b) { return a.index < b.index; });
  if (make_folders) {
    std::unordered_set<std::string> seen;
    for (const auto& step : out.plan.steps) {
      auto folder = platform::narrow_name(platform::path_from_text(step.target).parent_path());
      // Folders are listed in order of first use, each once, and run_batch() makes them in that
      // order.
      if (seen.insert(folder).second) out.plan.folders.push_back(folder);
    }
  }
  // Built from the requests that became steps; dropped and refused ones have no say in it.
  out.plan.folder = common_folder(involved);
  return out;
}

std::expected<BatchPlan, std::string> plan_or_error(BatchKind kind, std::vector<MoveRequest> requests,
                                                    bool make_folders) {
  return plan_or_error(preflight(kind, std::move(requests), make_folders));
}

std::expected<BatchPlan, std::string> plan_or_error(Preflight checked) {
  if (!checked.problems.empty()) {
    remember_refused_run();
    // Shows one problem only. The kind comes from the plan, which preflight() sets even when no
    // step was accepted.
    return std::unexpected(check_failure_prefix(checked.plan.kind) + checked.problems.front().text);
  }
  return std::move(checked.plan);
}

}  // namespace tidelark::core
