#pragma once

// Batches of file moves that can be checked before they start, survive a
// crash, and be taken back. Rename, archive, move and trash all run here:
// the batch is checked, written to a journal, run, and marked finished; a
// journal left unfinished by a crash is settled by recover_batches().

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_plan.hpp"

namespace tidelark::core {

// What the caller asks for: one file to one new path.
struct MoveRequest {
  std::string source;
  std::string target;
  std::optional<std::string> new_name;  // the name as the user typed it, checked on its own
};

// What stands in a request's way; each front end words it for its readers.
enum class ConflictKind {
  BadPath,         // a path holds a NUL
  BadName,         // the new name cannot be one file name
  SourceMissing,   // nothing under the source path
  SourceTwice,     // the same file asked for twice
  SameTarget,      // another request has the same target
  TargetFolder,    // the target's folder is missing or a file holds its place
  TargetExists,    // a file the batch does not move away is at the target
  TemporaryTaken,  // the name the two-phase move needs is taken
  WaitsForCopy,    // the target is freed only when a copy to another drive is whole
};

// "bad_path", "bad_name", "source_missing", ..., as the command answers it.
const char* conflict_kind_name(ConflictKind kind);

// Reasons a request cannot run, by request index; empty when all can.
struct PreflightProblem {
  std::size_t index = 0;
  std::string text;  // "<file name>: <reason>"
  ConflictKind kind = ConflictKind::BadPath;
  // The other path the problem concerns, when there is one: the request that
  // took the target first (its source), the file at the target, the folder,
  // the temporary name, the source being copied.
  std::string other;
};

// The check before any file is touched: the one place the conflict rules of
// a batch live (the window and the CLI ask for them through preflight_batch).
// Requests whose source and target are the same path are dropped.
// `make_folders` lets targets lie in folders that do not exist yet (they are
// made first); without it a target's folder must exist.
struct Preflight {
  BatchPlan plan;
  std::vector<PreflightProblem> problems;
};
Preflight preflight(BatchKind kind, std::vector<MoveRequest> requests, bool make_folders);

// preflight() that fails on the first problem, as "<prefix><problem>".
std::expected<BatchPlan, std::string> plan_or_error(BatchKind kind, std::vector<MoveRequest> requests,
                                                    bool make_folders);
// The same for a check already made.
std::expected<BatchPlan, std::string> plan_or_error(Preflight checked);

// The Chinese prefix of a failed check for this kind, e.g. "重命名检查失败: ".
std::string check_failure_prefix(BatchKind kind);

// The ".tmp_rename_<pid>" suffix of this process.
std::string temporary_suffix();

struct BatchOutcome {
  std::string id;  // empty when nothing was journaled
  std::size_t done = 0;
};

// What the last run_batch of this process did, kept for callers that reach
// the batch only through a command answering null or an error text.
struct BatchRun {
  std::string id;  // the journal's id; empty when nothing was journaled
  bool failed = false;
  std::size_t done = 0;
  // The step the batch stopped at (its failure), when it failed on a file.
  std::optional<BatchStep> stopped_at;
};
std::optional<BatchRun> last_batch_run();

// Runs a checked plan: folders, then direct steps in order, then the
// two-phase ones through their temporary names, then copies. With `journal`
// the whole plan is written and flushed before the first step and marked
// finished (or failed, with how far it got) at the end. The first failure
// ends the batch: "已完成 12 个，失败于 IMG_0013.JPG: <reason>"; files it
// left under a temporary name go back to their old name (or on to the new
// one when the old is taken).
std::expected<BatchOutcome, std::string> run_batch(const BatchPlan& plan, bool journal = true);

// --- After a crash ---

struct LeftFile {
  std::string path;
  std::string reason;
};

struct RecoveryReport {
  std::size_t recovered = 0;  // files moved to settle unfinished batches
  std::vector<LeftFile> left;
  bool empty() const { return recovered == 0 && left.empty(); }
};

// Settles every journal that no live process holds and that has no finished
// mark: each file is found by device and inode under its old, temporary or
// new name and taken forward where its target is free, else back to its old
// name. Nothing is replaced; what cannot be placed is left and listed.
RecoveryReport recover_batches();

// The report of the recovery run at start-up (window or CLI).
void remember_startup_report(RecoveryReport report);
std::optional<RecoveryReport> startup_report();

// --- Looking back ---

struct BatchSummary {
  std::string id;
  std::string kind;
  std::string folder;
  std::string time;  // local wall clock, "YYYY-MM-DD HH:MM:SS"
  std::size_t count = 0;
  std::string state;     // "finished", "failed", "recovered", "undone"
  std::size_t done = 0;  // files it changed: what an undo can take back
};

// The batches kept (the last 50), newest first.
std::vector<BatchSummary> list_batches();

struct UndoOutcome {
  std::string id;  // the undo batch's own id; empty when nothing could be undone
  std::size_t undone = 0;
  std::vector<LeftFile> skipped;
};

// Takes back a batch as a new journaled batch: only files still under the
// name the batch gave them, with the same device and inode, go back; trashed
// files come back out of the trash. The rest are skipped and listed.
std::expected<UndoOutcome, std::string> undo_batch(const std::string& id);

// --- While a batch runs ---

struct BatchProgress {
  std::string kind;
  std::size_t done = 0;
  std::size_t total = 0;
};

// The batch running now in this process, if any (safe from any thread).
std::optional<BatchProgress> current_batch_progress();

}  // namespace tidelark::core
