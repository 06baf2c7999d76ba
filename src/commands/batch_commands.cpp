#include "commands/command_table.hpp"
#include "core/batch.hpp"

namespace tidelark {
namespace {

Json to_json(const std::vector<core::LeftFile>& files) {
  Json out = Json::array();
  for (const auto& f : files) out.push_back(Json{{"path", f.path}, {"reason", f.reason}});
  return out;
}

// Shared by recover_batches and get_recovery_report, so a caller can read both answers the same
// way.
Json to_json(const core::RecoveryReport& report) {
  return Json{{"recovered", report.recovered}, {"left", to_json(report.left)}};
}

}  // namespace

// Commands that look back on batches: the list, undo, recovery and progress.
void register_batch_commands(CommandTable& table) {
  table.add("list_batches", CommandMode::Sync, [](const Args&, AppContext&) -> CommandResult {
    Json out = Json::array();
    for (const auto& b : core::list_batches()) {
      out.push_back(Json{{"id", b.id},
                         {"kind", b.kind},
                         {"folder", b.folder},
                         {"time", b.time},
                         {"count", b.count},
                         {"state", b.state},
                         {"done", b.done}});
    }
    return out;
  });

  table.add("undo_batch", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    auto id = args.string("batchId");
    auto undone = core::undo_batch(id);
    if (!undone) return std::unexpected(undone.error());
    return Json{{"id", undone->id}, {"undone", undone->undone}, {"skipped", to_json(undone->skipped)}};
  });

  // The batch this process ran last: its id and, when it failed on a file,
  // the step it stopped at. For callers of execute_rename and the like,
  // whose answer is null or an error text.
  table.add("last_batch", CommandMode::Sync, [](const Args&, AppContext&) -> CommandResult {
    auto run = core::last_batch_run();
    if (!run) return Json(nullptr);
    Json stopped(nullptr);
    if (run->stopped_at) stopped = Json{{"old_path", run->stopped_at->source}, {"new_path", run->stopped_at->target}};
    return Json{{"id", run->id.empty() ? Json(nullptr) : Json(run->id)},
                {"state", run->failed ? "failed" : "finished"},
                {"done", run->done},
                {"stopped_at", std::move(stopped)}};
  });

  table.add("recover_batches", CommandMode::Sync,
            [](const Args&, AppContext&) -> CommandResult { return to_json(core::recover_batches()); });

  table.add("get_recovery_report", CommandMode::Sync, [](const Args&, AppContext&) -> CommandResult {
    auto report = core::startup_report();
    if (!report) return Json(nullptr);
    return to_json(*report);
  });

  // Async: answered from a worker while the command thread runs the batch.
  table.add("batch_progress", CommandMode::Async, [](const Args&, AppContext&) -> CommandResult {
    auto progress = core::current_batch_progress();
    if (!progress) return Json(nullptr);
    return Json{{"kind", progress->kind}, {"done", progress->done}, {"total", progress->total}};
  });
}

}  // namespace tidelark
