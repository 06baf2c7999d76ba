// Running a checked batch: its journal, its steps, and its progress.

#include <atomic>
#include <ctime>
#include <mutex>

#include "core/batch.hpp"
#include "core/journal.hpp"
#include "platform/file_ops.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/trash.hpp"
#include "utils/date_time.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;
using Action = BatchStep::Action;

constexpr std::size_t kKeptBatches = 50;

// --- Progress of the batch running now ---

std::mutex g_progress_mutex;
std::optional<BatchProgress> g_progress;
std::atomic<std::size_t> g_progress_done{0};

// --- What the last batch of this process did ---

std::mutex g_last_run_mutex;
std::optional<BatchRun> g_last_run;

void remember_run(BatchRun run) {
  std::lock_guard lock(g_last_run_mutex);
  g_last_run = std::move(run);
}

class ProgressScope {
 public:
  ProgressScope(BatchKind kind, std::size_t total) {
    std::lock_guard lock(g_progress_mutex);
    g_progress = BatchProgress{batch_kind_name(kind), 0, total};
    g_progress_done.store(0, std::memory_order_relaxed);
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  ~ProgressScope() {
    std::lock_guard lock(g_progress_mutex);
    g_progress.reset();
  }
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
  for (std::size_t i = 0; i + kKeptBatches < files.size(); ++i) {
    auto seen = journal::glance(files[i]);
    if (seen && seen->state == journal::State::Open) continue;
    journal::ignore_failure(platform::remove_file(files[i]));
  }
}

// A journal written, flushed and locked for the length of the batch.
class OpenJournal {
 public:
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
    j.file_ = std::move(*file);
    if (auto written = j.file_.append_synced(journal::encode(record)); !written) {
      journal::ignore_failure(platform::remove_file(part));
      return std::unexpected(written.error());
    }
    if (auto renamed = platform::rename_own_file(part, j.path_); !renamed) {
      journal::ignore_failure(platform::remove_file(part));
      return std::unexpected(renamed.error());
    }
    if (auto synced = platform::sync_folder(j.dir_); !synced) {
      // The caller hears that nothing ran: no later recovery may run it.
      journal::ignore_failure(j.file_.append_synced(journal::encode_mark(journal::State::Failed, 0)));
      journal::ignore_failure(platform::remove_file(j.path_));
      return std::unexpected(synced.error());
    }
    return j;
  }

  // Written before the name is taken, so recovery knows the empty file is
  // its own; not flushed, as the reservation itself is not either.
  platform::FileResult reserve(std::size_t step, const fs::path& path) {
    return file_.append(journal::encode_reservation(step, platform::narrow_name(path)));
  }

  void finish(journal::State state, std::size_t done, const std::vector<journal::CopyMade>& copies) {
    // Not flushed: a mark lost to a power cut (or one that cannot be
    // written) leaves the journal open, and recovery then finds every file
    // where the batch left it, which is harmless.
    journal::ignore_failure(file_.append(journal::encode_mark(state, done, copies)));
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

std::expected<BatchOutcome, std::string> run_batch(const BatchPlan& plan, bool journal) {
  BatchOutcome outcome;
  if (plan.steps.empty()) {
    for (const auto& folder : plan.folders) {
      if (auto made = platform::make_directories(platform::path_from_text(folder)); !made) {
        remember_run({"", true, 0, std::nullopt, {}});
        return std::unexpected("已完成 0 个，失败于 " + shown_name(folder) + ": " + made.error());
      }
    }
    remember_run({});
    return outcome;
  }
  std::optional<OpenJournal> log;
  if (journal) {
    auto written = OpenJournal::write(plan);
    if (!written) {
      remember_run({"", true, 0, std::nullopt, {}});
      return std::unexpected("无法写入操作日志: " + written.error());
    }
    log.emplace(std::move(*written));
    outcome.id = log->id();
  }
  ProgressScope progress(plan.kind, plan.steps.size());
  std::vector<journal::CopyMade> copies;
  std::vector<std::size_t> in_temporary;  // two-phase steps between their phases
  std::vector<bool> done_step(plan.steps.size(), false);
  std::vector<LeftFile> left;

  auto notice = [&](std::size_t s) -> platform::ReservationNotice {
    if (!log) return {};
    return [&log, s](const fs::path& reserved) { return log->reserve(s, reserved); };
  };
  auto move = [&](std::size_t s, const std::string& from, const std::string& to) {
    return platform::rename_no_replace(platform::path_from_text(from), platform::path_from_text(to), notice(s));
  };

  // `at`: the step that failed, when the failure is a file's.
  auto fail = [&](const std::string& name, const std::string& reason,
                  std::optional<std::size_t> at = std::nullopt) -> std::expected<BatchOutcome, std::string> {
    // Nothing stays hidden under a temporary name: back to the old name, on
    // to the new one when the old is taken, else a free numbered name.
    for (std::size_t s : in_temporary) {
      const auto& step = plan.steps[s];
      if (move(s, step.temporary, step.source)) continue;
      if (move(s, step.temporary, step.target)) {
        ++outcome.done;
        done_step[s] = true;
        continue;
      }
      std::string free_name = move_to_free_name(step.temporary, step.source, notice(s));
      left.push_back({step.source, free_name.empty() ? "原名和新名都用不了，文件仍在 " + step.temporary
                                                     : "原名和新名都用不了，文件现名为 " + free_name});
    }
    // A group goes as a whole or not at all: its done members go back.
    if (at && plan.steps[*at].group != 0) {
      const std::size_t group = plan.steps[*at].group;
      for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        const auto& step = plan.steps[s];
        if (s == *at || step.group != group || !done_step[s]) continue;
        if (step.action == Action::Move && move(s, step.target, step.source)) {
          --outcome.done;
          done_step[s] = false;
          left.push_back({step.source, "与 " + shown_name(plan.steps[*at].source) + " 同组，已放回原名"});
        } else {
          left.push_back({step.target, "与 " + shown_name(plan.steps[*at].source) + " 同组，未能放回原名 " +
                                           shown_name(step.source)});
        }
      }
    }
    if (log) log->finish(journal::State::Failed, outcome.done, copies);
    std::string text = "已完成 " + std::to_string(outcome.done) + " 个，失败于 " + name + ": " + reason;
    for (const auto& l : left) text += "\n" + l.path + ": " + l.reason;
    remember_run({outcome.id, true, outcome.done, at ? std::optional(plan.steps[*at]) : std::nullopt, left});
    return std::unexpected(text);
  };
  auto count = [&](std::size_t s) {
    ++outcome.done;
    done_step[s] = true;
    progress.step_done();
  };

  for (const auto& folder : plan.folders) {
    if (auto made = platform::make_directories(platform::path_from_text(folder)); !made)
      return fail(shown_name(folder), made.error());
  }
  std::vector<std::size_t> two_phase;
  std::vector<std::size_t> copy_steps;
  for (std::size_t s = 0; s < plan.steps.size(); ++s) {
    const auto& step = plan.steps[s];
    switch (step.action) {
      case Action::Move:
        if (!step.temporary.empty()) {
          two_phase.push_back(s);
          continue;
        }
        if (auto done = move(s, step.source, step.target); !done) {
          return fail(shown_name(step.source), done.error(), s);
        }
        break;
      case Action::Restore:
        if (auto done = move(s, step.source, step.target); !done) {
          return fail(shown_name(step.target), done.error(), s);
        }
        journal::ignore_failure(platform::remove_file(platform::path_from_text(step.trash_info)));
        break;
      case Action::Trash:
        if (auto done = platform::move_to_trash(platform::path_from_text(step.source)); !done)
          return fail(shown_name(step.source), done.error(), s);
        break;
      case Action::Copy:
        copy_steps.push_back(s);
        continue;
    }
    count(s);
  }
  for (std::size_t s : two_phase) {
    const auto& step = plan.steps[s];
    if (auto done = move(s, step.source, step.temporary); !done) {
      return fail(shown_name(step.source), done.error(), s);
    }
    in_temporary.push_back(s);
  }
  for (std::size_t k = 0; k < two_phase.size(); ++k) {
    const std::size_t s = two_phase[k];
    const auto& step = plan.steps[s];
    if (auto done = move(s, step.temporary, step.target); !done) {
      in_temporary.erase(in_temporary.begin(), in_temporary.begin() + static_cast<std::ptrdiff_t>(k));
      return fail(shown_name(step.source), done.error(), s);
    }
    count(s);
  }
  in_temporary.clear();
  for (std::size_t s : copy_steps) {
    const auto& step = plan.steps[s];
    if (auto done =
            platform::copy_checked(platform::path_from_text(step.source), platform::path_from_text(step.temporary));
        !done) {
      return fail(shown_name(step.source), done.error(), s);
    }
    auto copy = platform::file_identity(platform::path_from_text(step.temporary));
    if (!copy) {
      std::string why = platform::last_os_error_text();
      journal::ignore_failure(platform::remove_file(platform::path_from_text(step.temporary)));
      return fail(shown_name(step.source), why, s);
    }
    if (auto done = move(s, step.temporary, step.target); !done) {
      journal::ignore_failure(platform::remove_file(platform::path_from_text(step.temporary)));
      return fail(shown_name(step.source), done.error(), s);
    }
    journal::ignore_failure(platform::sync_folder(platform::path_from_text(step.target).parent_path()));
    if (auto removed = platform::remove_file(platform::path_from_text(step.source)); !removed) {
      // The copy goes only when the source is shown to be still there:
      // an error may come after the source is gone (moved by another
      // program, or deleted by a share's server), and the copy is then the
      // only one.
      auto still = platform::file_identity(platform::path_from_text(step.source));
      if (still && platform::same_file(step.identity, *still)) {
        journal::ignore_failure(platform::remove_file(platform::path_from_text(step.target)));
      } else {
        left.push_back({step.target, "源文件删除时出错 (" + removed.error() + ")，复制已保留"});
        copies.push_back({s, *copy});
        count(s);
      }
      return fail(shown_name(step.source), removed.error(), s);
    }
    if (!step.trash_info.empty()) {
      journal::ignore_failure(platform::remove_file(platform::path_from_text(step.trash_info)));
    }
    copies.push_back({s, *copy});
    count(s);
  }
  if (log) log->finish(journal::State::Finished, outcome.done, copies);
  remember_run({outcome.id, false, outcome.done, std::nullopt, {}});
  return outcome;
}

void remember_refused_run() { remember_run({"", true, 0, std::nullopt, {}}); }

std::optional<BatchRun> last_batch_run() {
  std::lock_guard lock(g_last_run_mutex);
  return g_last_run;
}

std::optional<BatchProgress> current_batch_progress() {
  std::lock_guard lock(g_progress_mutex);
  if (!g_progress) return std::nullopt;
  BatchProgress out = *g_progress;
  out.done = g_progress_done.load(std::memory_order_relaxed);
  return out;
}

}  // namespace tidelark::core
