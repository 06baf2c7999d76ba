/*
 * Checks requested file moves against the disk and against each other, then carries the resulting
 * plan out as renames, trash moves and copies. preflight() fixes the action, source identity and
 * temporary name of a step, and run_batch() relies on those choices instead of checking again.
 * When journaling is on, an OpenJournal is written before the first change and gets its closing
 * mark on success and on failure. The running batch's kind and total sit in a global behind a
 * mutex, with the done count in an atomic beside it, so current_batch_progress() can read them
 * from another thread.
 */
#include "core/batch.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/journal.hpp"
#include "platform/file_ops.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/trash.hpp"
#include "utils/date_time.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;
using Action = BatchStep::Action;

// Compared with size(), so it counts bytes and not characters: in UTF-8, 85 Chinese characters of
// three bytes fit exactly, and 86 make 258 bytes and are refused.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kKeptBatches = 50;

// The messages build on std::string.
std::string base_name(const std::string& path) { return std::string(platform::base_name(path)); }

// Why `name` cannot be one file name; empty when it can.
std::string name_fault(std::string_view name) {
  if (name.empty()) return "新文件名为空";
  if (name == "." || name == "..") return "新文件名不能是 \".\" 或 \"..\"";
  if (name.find('/') != std::string_view::npos) return "新文件名不能含有 \"/\"";
  if (name.find('\0') != std::string_view::npos) return "新文件名不能含有空字符";
  if (name.size() > kMaxNameBytes) return "新文件名超过 255 字节";
  return {};
}

// Works on the text alone and resolves no symbolic links. "/p/x/../a.jpg" becomes "/p/a.jpg", so
// that two spellings of one path compare equal as map keys. If no absolute path can be made, the
// given one is still normalised.
std::string absolute_text(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  return absolute.lexically_normal().string();
}

// Both numbers are needed: an inode number is unique within one file system only.
bool same_file(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The longest folder that holds every path.
std::string common_folder(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  fs::path common = fs::path(paths.front()).parent_path();
  for (const auto& path : paths) {
    fs::path folder = fs::path(path).parent_path();
    // Goes up until the common folder is a prefix of this one, compared part by part and not as
    // text: "/p/a" is no prefix of "/p/ab", so those two meet at "/p".
    while (!common.empty()) {
      auto [c, f] = std::mismatch(common.begin(), common.end(), folder.begin(), folder.end());
      if (c == common.end()) break;
      common = common.parent_path();
    }
  }
  return common.string();
}

// Whether a target's folder can take it: for renames it must exist; when
// folders are made first, the nearest existing one must be a folder.
std::string folder_fault(const fs::path& folder, bool make_folders,
                         std::unordered_map<std::string, std::string>& seen) {
  // The answer is cached, an empty one included, so hundreds of files going to one folder cost one
  // look at the disk. The key leaves out make_folders, so one map must serve one setting of it.
  auto key = folder.string();
  if (auto it = seen.find(key); it != seen.end()) return it->second;
  std::string fault;
  std::error_code ec;
  if (!make_folders) {
    if (!fs::is_directory(folder, ec)) fault = "目标文件夹不存在: " + key;
  } else {
    // With only "/p" present, "/p/2024/05" climbs past two missing levels and passes at "/p". If
    // "/p/2024" is a file, the climb ends there with a fault.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
      auto status = fs::status(at, ec);
      if (fs::exists(status)) {
        if (!fs::is_directory(status)) fault = "目标文件夹的位置被文件占用: " + at.string();
        break;
      }
      // The root is its own parent; without this stop the climb would never end when nothing on
      // the way exists.
      if (at.parent_path() == at) break;
    }
  }
  seen.emplace(key, fault);
  return fault;
}

// --- Progress of the batch running now ---

std::mutex g_progress_mutex;
// Empty between batches. Its own done field stays 0 while a batch runs; the live count is
// g_progress_done.
std::optional<BatchProgress> g_progress;
std::atomic<std::size_t> g_progress_done{0};

// Ties the global progress to run_batch's scope, so each way out of it, early errors included,
// clears the record. There is one slot, so two scopes must not overlap; copying is off because a
// dying copy would clear the record too early.
class ProgressScope {
 public:
  ProgressScope(BatchKind kind, std::size_t total) {
    std::lock_guard lock(g_progress_mutex);
    g_progress = BatchProgress{batch_kind_name(kind), 0, total};
    // Reset under the same lock as the record, so a reader holding the mutex never pairs the new
    // batch with the count of the one before.
    g_progress_done.store(0, std::memory_order_relaxed);
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  ~ProgressScope() {
    std::lock_guard lock(g_progress_mutex);
    g_progress.reset();
  }
  // Takes no lock per file. Relaxed order is enough because the count is only displayed and guards
  // no other data.
  void step_done() { g_progress_done.fetch_add(1, std::memory_order_relaxed); }
};

std::string local_time_text() {
  auto now = local_date_time(static_cast<std::int64_t>(std::time(nullptr)));
  return now ? format_time_text(*now) : "";
}

// Keeps the newest journals; an open one (a batch running or waiting for
// recovery) is never removed.
void prune(const fs::path& dir) {
  auto files = journal::journal_files(dir);
  if (files.size() <= kKeptBatches) return;
  // Relies on the list running from oldest to newest. With 53 files, indexes 0, 1 and 2 are looked
  // at; an open one among them is passed over and no newer file goes in its place, so more than 50
  // can remain.
  for (std::size_t i = 0; i + kKeptBatches < files.size(); ++i) {
    auto seen = journal::glance(files[i]);
    if (seen && seen->state == journal::State::Open) continue;
    journal::ignore_failure(platform::remove_file(files[i]));
  }
}

// A journal written, flushed and locked for the length of the batch.
class OpenJournal {
 public:
  // The order carries the guarantee: lock and fill the part file, flush it, rename it, then flush
  // the folder. The caller must not touch a file of the plan before this has succeeded.
  static std::expected<OpenJournal, std::string> write(const BatchPlan& plan) {
    OpenJournal j;
    j.dir_ = platform::journal_dir();
    if (auto made = platform::make_own_folder(j.dir_); !made) return std::unexpected(made.error());
    journal::Record record{journal::new_id(), local_time_text(), plan};
    j.id_ = record.id;
    j.path_ = journal::file_for(j.dir_, record.id);
    // Written under a name recovery ignores, then renamed: a journal under
    // its real name is always whole.
    fs::path part = j.dir_ / (record.id + ".part");
    auto file = platform::LockedFile::create(part);
    if (!file) return std::unexpected(file.error());
    // The file stays open across the rename below, so finish() later appends its mark to the
    // journal under its real name.
    j.file_ = std::move(*file);
    if (auto written = j.file_.append_synced(journal::encode(record)); !written) {
      journal::ignore_failure(platform::remove_file(part));
      return std::unexpected(written.error());
    }
    if (auto renamed = platform::rename_own_file(part, j.path_); !renamed) {
      journal::ignore_failure(platform::remove_file(part));
      return std::unexpected(renamed.error());
    }
    // The rename changes the folder and not the file's content, so the folder is flushed too;
    // otherwise a power cut could forget the journal's name after files have begun to move.
    if (auto synced = platform::sync_folder(j.dir_); !synced) return std::unexpected(synced.error());
    return j;
  }

  // Ends the journal's life and is to be called once: the file is given up here, so nothing can be
  // appended afterwards.
  void finish(journal::State state, std::size_t done, const std::vector<journal::CopyMade>& copies) {
    // Not flushed: a mark lost to a power cut (or one that cannot be
    // written) leaves the journal open, and recovery then finds every file
    // where the batch left it, which is harmless.
    journal::ignore_failure(file_.append(journal::encode_mark(state, done, copies)));
    // The file is let go after the mark is in it and before prune() goes through the folder, which
    // now finds this journal closed.
    file_ = platform::LockedFile();
    prune(dir_);
  }

  const std::string& id() const { return id_; }

 private:
  fs::path dir_;
  fs::path path_;
  std::string id_;
  platform::LockedFile file_;
};

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a kind added
// later. The last return serves values outside the enum.
const char* batch_kind_name(BatchKind kind) {
  switch (kind) {
    case BatchKind::Rename:
      return "rename";
    case BatchKind::Archive:
      return "archive";
    case BatchKind::Move:
      return "move";
    case BatchKind::Trash:
      return "trash";
    case BatchKind::Undo:
      return "undo";
  }
  return "rename";
}

// The text ends in ": " because plan_or_error() puts the problem straight behind it.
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

// The process id keeps two processes from choosing the same name: in process 4321, "a.jpg" waits
// as "a.jpg.tmp_rename_4321".
std::string temporary_suffix() { return ".tmp_rename_" + std::to_string(platform::current_process_id()); }

// Works in passes. The first normalises the paths and collects every usable source, the second
// judges targets against that full set, and a last look handles copies. The first must be complete
// before the second starts, since a target may be freed by a request further down the list.
Preflight preflight(BatchKind kind, std::vector<MoveRequest> requests, bool make_folders) {
  Preflight out;
  out.plan.kind = kind;
  std::vector<std::string> involved;
  std::vector<std::size_t> index_of;  // plan step -> request index
  std::vector<bool> bad(requests.size(), false);
  // Keeps one problem per request, the first one found.
  auto problem = [&](std::size_t i, const std::string& text) {
    if (bad[i]) return;
    bad[i] = true;
    out.problems.push_back({i, text});
  };

  std::unordered_map<std::string, std::size_t> sources;
  // The second pass reads these without testing them: a request whose identity is missing has been
  // marked bad by then.
  std::vector<std::optional<platform::FileIdentity>> identities(requests.size());
  std::vector<bool> dropped(requests.size(), false);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto& r = requests[i];
    const std::string shown = base_name(r.source);
    // Comes before any path work, because a system call taking a C string would stop at the NUL
    // and look at a different, shorter path.
    if (r.source.find('\0') != std::string::npos || r.target.find('\0') != std::string::npos) {
      problem(i, shown + ": 路径不能含有空字符");
      continue;
    }
    r.source = absolute_text(r.source);
    r.target = absolute_text(r.target);
    // A move onto itself is no problem and no step. It is left out of the sources as well, so its
    // path does not count as about to be freed.
    if (r.source == r.target) {
      dropped[i] = true;
      continue;
    }
    // The typed name is judged itself because the target hides its faults: a typed "a/b" ends up
    // as "/p/a/b", whose file name is a harmless-looking "b".
    std::string fault = r.new_name ? name_fault(*r.new_name) : name_fault(fs::path(r.target).filename().string());
    if (!fault.empty()) {
      problem(i, std::string(shown).append(": ").append(fault));
      continue;
    }
    identities[i] = platform::file_identity(r.source);
    if (!identities[i]) {
      problem(i, shown + ": 源文件不存在");
      continue;
    }
    if (!sources.emplace(r.source, i).second) problem(i, shown + ": 同一个文件在这批操作中出现了两次");
  }

  std::unordered_map<std::string, std::size_t> targets;
  std::unordered_map<std::string, std::string> folder_faults;
  std::unordered_map<std::string, std::optional<std::uint64_t>> devices;
  const std::string suffix = temporary_suffix();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (dropped[i] || bad[i]) continue;
    const auto& r = requests[i];
    const std::string shown = base_name(r.source);
    if (auto [it, fresh] = targets.emplace(r.target, i); !fresh) {
      problem(i,
              shown + ": 与 " + base_name(requests[it->second].source) + " 的新名称相同 (" + base_name(r.target) + ")");
      continue;
    }
    fs::path folder = fs::path(r.target).parent_path();
    if (auto fault = folder_fault(folder, make_folders, folder_faults); !fault.empty()) {
      problem(i, std::string(shown).append(": ").append(fault));
      continue;
    }
    // try_emplace puts in an empty entry for a folder not met before, and the flag tells whether
    // it still needs the lookup. A lookup without result is remembered too.
    auto [known, fresh_device] = devices.try_emplace(folder.string());
    if (fresh_device) known->second = platform::folder_device(folder);
    const auto& device = known->second;
    BatchStep step;
    step.source = r.source;
    step.target = r.target;
    step.identity = *identities[i];
    // A step becomes a Copy only when both devices are known and differ; an unknown folder device
    // leaves it a Move.
    step.action = device && *device != step.identity.device ? Action::Copy : Action::Move;
    bool vacated = false;
    // In a swap of a and b both targets exist on disk, yet both are sources of this batch, so
    // neither counts as a conflict and both steps go through temporary names.
    if (auto it = sources.find(r.target); it != sources.end() && !dropped[it->second]) vacated = true;
    if (!vacated) {
      if (auto there = platform::file_identity(r.target)) {
        // Only the file itself under another spelling of its name may be there.
        if (!same_file(*there, step.identity)) {
          problem(i, shown + ": 目标 " + base_name(r.target) + " 已存在");
          continue;
        }
      }
    }
    // A copy waits beside its target, so its last rename stays within one file system. A move
    // waits beside its source, so stepping aside is a rename in place.
    if (step.action == Action::Copy) {
      step.temporary = r.target + suffix;
    } else if (vacated) {
      step.temporary = r.source + suffix;
    }
    if (!step.temporary.empty() && platform::entry_exists(step.temporary)) {
      problem(i, shown + ": 临时名称 " + base_name(step.temporary) + " 已被占用");
      continue;
    }
    out.plan.steps.push_back(std::move(step));
    // Runs in step with plan.steps, so the copy check below can get from a step back to its
    // request.
    index_of.push_back(i);
    involved.push_back(r.source);
    // A rename from "/p/a.jpg" to "/p/2024/a.jpg" lists "/p". For moves and trash the sources
    // alone decide, so a distant target does not widen the folder.
    if (kind != BatchKind::Move && kind != BatchKind::Trash) involved.push_back(r.target);
  }
  // A copy's source stays until the copy is whole: no step may count on it
  // being free.
  std::unordered_set<std::string> copied;
  for (const auto& step : out.plan.steps) {
    if (step.action == Action::Copy) copied.insert(step.source);
  }
  if (!copied.empty()) {
    // Needs the finished plan, since the copy that holds a name may come after the step that wants
    // it.
    for (std::size_t s = 0; s < out.plan.steps.size(); ++s) {
      if (copied.contains(out.plan.steps[s].target)) {
        problem(index_of[s], base_name(out.plan.steps[s].source) + ": 目标 " + base_name(out.plan.steps[s].target) +
                                 " 要等另一个盘上的复制完成才空出来");
      }
    }
  }
  // The passes report in turn, so request 5 can come before request 2 until this sort. No index
  // occurs twice, so equal elements need no thought.
  std::sort(out.problems.begin(), out.problems.end(),
            [](const PreflightProblem& a, const PreflightProblem& b) { return a.index < b.index; });
  if (make_folders) {
    std::unordered_set<std::string> seen;
    for (const auto& step : out.plan.steps) {
      auto folder = fs::path(step.target).parent_path().string();
      if (seen.insert(folder).second) out.plan.folders.push_back(folder);
    }
  }
  out.plan.folder = common_folder(involved);
  return out;
}

std::expected<BatchPlan, std::string> plan_or_error(BatchKind kind, std::vector<MoveRequest> requests,
                                                    bool make_folders) {
  auto checked = preflight(kind, std::move(requests), make_folders);
  if (!checked.problems.empty()) return std::unexpected(check_failure_prefix(kind) + checked.problems.front().text);
  // The plan is a member of a local and not a local itself, so without std::move it would be
  // copied.
  return std::move(checked.plan);
}

std::expected<BatchOutcome, std::string> run_batch(const BatchPlan& plan, bool journal) {
  BatchOutcome outcome;
  // A plan of folders alone is neither journaled nor counted: the id stays empty and done stays 0.
  if (plan.steps.empty()) {
    for (const auto& folder : plan.folders) {
      if (auto made = platform::make_directories(folder); !made) {
        return std::unexpected("已完成 0 个，失败于 " + base_name(folder) + ": " + made.error());
      }
    }
    return outcome;
  }
  std::optional<OpenJournal> log;
  if (journal) {
    // A failure here ends the run while every file is still where it was.
    auto written = OpenJournal::write(plan);
    if (!written) return std::unexpected("无法写入操作日志: " + written.error());
    log.emplace(std::move(*written));
    outcome.id = log->id();
  }
  ProgressScope progress(plan.kind, plan.steps.size());
  // A copied file has a new identity, so the one in the plan no longer finds it; the new one goes
  // into the closing mark.
  std::vector<journal::CopyMade> copies;
  std::vector<std::size_t> in_temporary;  // two-phase steps between their phases

  auto fail = [&](const std::string& name, const std::string& reason) -> std::expected<BatchOutcome, std::string> {
    // Nothing stays hidden under a temporary name: back to the old name, or
    // on to the new one when the old is taken.
    for (std::size_t s : in_temporary) {
      const auto& step = plan.steps[s];
      if (!platform::rename_no_replace(step.temporary, step.source)) {
        // A file pushed forward has reached its target, so it counts as done in the mark and in
        // the message.
        if (platform::rename_no_replace(step.temporary, step.target)) ++outcome.done;
      }
    }
    if (log) log->finish(journal::State::Failed, outcome.done, copies);
    return std::unexpected("已完成 " + std::to_string(outcome.done) + " 个，失败于 " + name + ": " + reason);
  };
  auto count = [&] {
    ++outcome.done;
    progress.step_done();
  };

  for (const auto& folder : plan.folders) {
    if (auto made = platform::make_directories(folder); !made) return fail(base_name(folder), made.error());
  }
  std::vector<std::size_t> two_phase;
  std::vector<std::size_t> copy_steps;
  // Inside the switch, break leads to count() below, while continue skips it for steps that are
  // put off to a later stage and counted there.
  for (std::size_t s = 0; s < plan.steps.size(); ++s) {
    const auto& step = plan.steps[s];
    switch (step.action) {
      case Action::Move:
        if (!step.temporary.empty()) {
          two_phase.push_back(s);
          continue;
        }
        if (auto done = platform::rename_no_replace(step.source, step.target); !done) {
          return fail(base_name(step.source), done.error());
        }
        break;
      case Action::Restore:
        if (auto done = platform::rename_no_replace(step.source, step.target); !done) {
          // Names the target, because the source is the file's name inside the trash.
          return fail(base_name(step.target), done.error());
        }
        journal::ignore_failure(platform::remove_file(step.trash_info));
        break;
      case Action::Trash:
        if (auto done = platform::move_to_trash(step.source); !done) return fail(base_name(step.source), done.error());
        break;
      case Action::Copy:
        copy_steps.push_back(s);
        continue;
    }
    count();
  }
  // Every source steps aside before any target is filled. For a swap: a to its temporary, b to its
  // temporary, then the first to b and the second to a. Filling targets in the same loop would
  // find b still there.
  for (std::size_t s : two_phase) {
    const auto& step = plan.steps[s];
    if (auto done = platform::rename_no_replace(step.source, step.temporary); !done) {
      return fail(base_name(step.source), done.error());
    }
    in_temporary.push_back(s);
  }
  for (std::size_t k = 0; k < two_phase.size(); ++k) {
    const auto& step = plan.steps[two_phase[k]];
    if (auto done = platform::rename_no_replace(step.temporary, step.target); !done) {
      // in_temporary has the order of two_phase, so its first k entries have already arrived. With
      // a failure at k = 2 of 5, entries 0 and 1 are taken out and fail() puts back 2, 3 and 4.
      in_temporary.erase(in_temporary.begin(), in_temporary.begin() + static_cast<std::ptrdiff_t>(k));
      return fail(base_name(step.source), done.error());
    }
    count();
  }
  // All of these have arrived; left in the list, a failing copy below would make fail() look for
  // them under their temporary names.
  in_temporary.clear();
  for (std::size_t s : copy_steps) {
    const auto& step = plan.steps[s];
    // The copy grows under the temporary name, so the target's name appears only once the copy has
    // passed its check.
    if (auto done = platform::copy_checked(step.source, step.temporary); !done) {
      return fail(base_name(step.source), done.error());
    }
    // Read before the rename, which keeps device and inode, so the value holds for the target as
    // well.
    auto copy = platform::file_identity(step.temporary);
    if (!copy) {
      // Fetched first, because the removal on the next line can replace the system's last error.
      std::string why = platform::last_os_error_text();
      journal::ignore_failure(platform::remove_file(step.temporary));
      return fail(base_name(step.source), why);
    }
    if (auto done = platform::rename_no_replace(step.temporary, step.target); !done) {
      journal::ignore_failure(platform::remove_file(step.temporary));
      return fail(base_name(step.source), done.error());
    }
    // Asks for the new name to reach the disk before the old file goes, since a power cut between
    // the two could otherwise lose both.
    journal::ignore_failure(platform::sync_folder(fs::path(step.target).parent_path()));
    if (auto removed = platform::remove_file(step.source); !removed) {
      // The source must stay: drop the checked copy so one file is not two.
      journal::ignore_failure(platform::remove_file(step.target));
      return fail(base_name(step.source), removed.error());
    }
    copies.push_back({s, *copy});
    count();
  }
  if (log) log->finish(journal::State::Finished, outcome.done, copies);
  return outcome;
}

std::optional<BatchProgress> current_batch_progress() {
  std::lock_guard lock(g_progress_mutex);
  if (!g_progress) return std::nullopt;
  BatchProgress out = *g_progress;
  // The stored record carries done = 0, so the live count is laid over the copy that is handed
  // out.
  out.done = g_progress_done.load(std::memory_order_relaxed);
  return out;
}

}  // namespace tidelark::core
