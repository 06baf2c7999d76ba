// The journal's sub-commands: batches, undo and recover.

#include <iostream>
#include <string>

#include "cli/app.hpp"
#include "cli/options.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kBatchesHelp =
    "usage: tidelark-cli batches [--json]\n"
    "\n"
    "Lists the recorded batches (renames, archives, moves, trash, undos), newest\n"
    "first: id, kind, time, files, state and folder. A batch a crash left open\n"
    "whose folder or files are away (a card taken out) is \"open\", with the\n"
    "reason; the next start after they are back settles it.\n"
    "\n"
    "  --json   print the list as JSON\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage, 3 no batches.\n";

constexpr const char* kUndoHelp =
    "usage: tidelark-cli undo [BATCH] [--json]\n"
    "\n"
    "Takes back a batch. Without BATCH it takes the newest batch of this user\n"
    "that is not an undo and not undone yet, whatever its state (finished,\n"
    "failed, recovered, or waiting for a card), and says which. Only files still\n"
    "under the name the batch gave them are moved back; the others are listed\n"
    "with the reason.\n"
    "\n"
    "  --json   print {id, undone, skipped} as JSON\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage, 3 nothing to undo.\n";

constexpr const char* kRecoverHelp =
    "usage: tidelark-cli recover [--json]\n"
    "\n"
    "Settles batches that a crash left half done: each file is taken on to its\n"
    "new name where that is free, else back to its old name; nothing is\n"
    "replaced. What cannot be settled is listed. Every sub-command does this\n"
    "before it starts.\n"
    "\n"
    "  --json   print {recovered, left} as JSON\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage.\n";

// Shared by undo (its "skipped") and recover (its "left"). The lines go to stderr, so stdout keeps
// just the summary; a missing path or reason prints as empty text.
void print_skipped(const Json& list) {
  for (const auto& item : list) {
    std::cerr << "tidelark-cli: " << item.value("path", std::string()) << ": " << item.value("reason", std::string())
              << "\n";
  }
}

// The batch a bare `undo` takes back: the newest one of this user that is
// neither an undo nor already undone, whatever else its state; an open one
// still running in another process is not taken.
const Json* newest_undoable(const Json& batches) {
  // The first match wins, so this finds the newest batch because the list comes newest first. The
  // pointer returned leads into `batches`, which must outlive its use.
  for (const auto& b : batches) {
    const std::string state = b.value("state", std::string());
    // A record without "mine" counts as this user's own.
    if (b.value("kind", std::string()) == "undo" || state == "undone" || !b.value("mine", true)) continue;
    // An open batch qualifies when "waiting" holds something, such as the reason a card is out;
    // with "waiting" absent or null it is passed over.
    if (state == "open" && (!b.contains("waiting") || b.at("waiting").is_null())) continue;
    return &b;
  }
  return nullptr;
}

}  // namespace

int run_batches(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  // A status returned here ends the command before the backend is built, so asking for help does
  // not start one.
  if (auto done = help_or_fault(options, "batches", kBatchesHelp)) return *done;
  if (!options.positionals.empty()) return usage_error("batches", "batches takes no arguments");
  Backend backend;
  auto list = backend.call("list_batches", Json::object());
  if (!list) {
    report_error(list.error());
    return kFailed;
  }
  if (options.has("--json")) {
    std::cout << json::dump(*list) << "\n";
  } else {
    for (const auto& b : *list) {
      std::cout << b.value("id", std::string()) << "  " << b.value("kind", std::string()) << "  "
                << b.value("time", std::string()) << "  " << counted(b.value("count", std::size_t{0}), "file") << "  "
                << b.value("state", std::string()) << "  " << b.value("folder", std::string());
      // A batch recovery waits for (a card that is out): why.
      if (b.contains("waiting") && b.at("waiting").is_string())
        std::cout << "  (" << b.at("waiting").get<std::string>() << ")";
      std::cout << "\n";
    }
  }
  // An empty list gives kNothingToDo with --json as well, after the empty list has been printed.
  return list->empty() ? kNothingToDo : kDone;
}

// Settles on an id first, from the list or from the command line, then makes one undo_batch call
// for it. The filter in newest_undoable applies to the bare form; an id given by hand goes to the
// backend as typed.
int run_undo(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  if (auto done = help_or_fault(options, "undo", kUndoHelp)) return *done;
  if (options.positionals.size() > 1) return usage_error("undo", "undo takes at most one batch id");
  Backend backend;
  std::string id;
  if (options.positionals.empty()) {
    auto list = backend.call("list_batches", Json::object());
    if (!list) {
      report_error(list.error());
      return kFailed;
    }
    // Points into *list, which ends with this block, so the id is copied out below before the undo
    // call.
    const Json* newest = newest_undoable(*list);
    if (newest == nullptr) {
      // Prints null rather than a sentence, so that stdout still parses as JSON.
      if (options.has("--json"))
        std::cout << "null\n";
      else
        std::cout << "nothing to undo\n";
      return kNothingToDo;
    }
    id = newest->value("id", std::string());
    // Said before the call, so the user learns which batch was picked even when the undo then
    // fails. With --json it is left out, as it would spoil the document.
    if (!options.has("--json")) {
      std::cout << "undoing batch " << id << " (" << newest->value("kind", std::string()) << ", "
                << newest->value("time", std::string()) << ", "
                << counted(newest->value("count", std::size_t{0}), "file") << ", "
                << newest->value("state", std::string()) << ", " << newest->value("folder", std::string()) << ")\n";
    }
  } else {
    id = options.positionals[0];
  }
  auto undone = backend.call("undo_batch", Json{{"batchId", id}});
  if (!undone) {
    // The id leads the message because a bare undo chose it, not the user.
    report_error(id + ": " + undone.error());
    return kFailed;
  }
  // The result's own "id" is that of the new batch the undo was recorded as, so the batch taken
  // back is added under a separate key, "batch".
  if (options.has("--json")) {
    Json out = *undone;
    out["batch"] = id;
    std::cout << json::dump(out) << "\n";
  } else {
    std::cout << "undid " << counted(undone->value("undone", std::size_t{0}), "file") << " of batch " << id;
    const std::string new_id = undone->value("id", std::string());
    if (!new_id.empty()) std::cout << " (as batch " << new_id << ")";
    std::cout << "\n";
    print_skipped(undone->value("skipped", Json::array()));
  }
  // Files moved back decide the status: 0 undone with 3 skipped exits with kNothingToDo, while 1
  // undone with 3 skipped exits with kDone.
  return undone->value("undone", std::size_t{0}) == 0 ? kNothingToDo : kDone;
}

int run_recover(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  if (auto done = help_or_fault(options, "recover", kRecoverHelp)) return *done;
  if (!options.positionals.empty()) return usage_error("recover", "recover takes no arguments");
  Backend backend;
  // The backend settled what it found before this call; both reports count.
  auto at_start = backend.call("get_recovery_report", Json::object());
  // A failure of this call ends the command, whereas a failed startup report is passed over and
  // its numbers are left out of the total.
  auto report = backend.call("recover_batches", Json::object());
  if (!report) {
    report_error(report.error());
    return kFailed;
  }
  // The sum starts from the later report and adds the startup one: 2 files recovered at start and
  // 1 now print as 3, and the "left" items of both are joined in one list.
  Json total = *report;
  if (at_start && at_start->is_object()) {
    total["recovered"] = total.value("recovered", std::size_t{0}) + at_start->value("recovered", std::size_t{0});
    for (const auto& item : at_start->value("left", Json::array())) total["left"].push_back(item);
  }
  if (options.has("--json")) {
    std::cout << json::dump(total) << "\n";
  } else {
    std::cout << "recovered " << counted(total.value("recovered", std::size_t{0}), "file") << "\n";
    print_skipped(total.value("left", Json::array()));
  }
  // Files still listed as left do not change the status; a script has to look at "left" in the
  // JSON.
  return kDone;
}

}  // namespace tidelark::cli
