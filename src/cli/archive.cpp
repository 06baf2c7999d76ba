/*
 * Plans the moves of one folder, has them checked, prints them, and with --apply carries them out.
 * The backend answers the plan as a JSON list, and that same list goes to the conflict check, the
 * report and the execution, so what is moved is what was checked and shown. Year and month plans
 * start from a scan of the folder, while a merge is planned from the folder path alone. The exit
 * code follows from three facts in turn: whether the plan is empty, whether it has conflicts, and
 * whether --apply was given.
 */
#include <iostream>
#include <map>
#include <set>

#include "cli/app.hpp"
#include "cli/batch.hpp"
#include "cli/folder_arg.hpp"
#include "cli/options.hpp"
#include "cli/time_shift.hpp"
#include "platform/path_text.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli archive DIR --by year|month|merge [--shift [CAMERA=]±[D.]HH:MM[:SS]]... [--apply] [--json]\n"
    "\n"
    "Proposes what the Tidelark window's archive tab would do, and with --apply\n"
    "does it. Without --apply nothing on disk changes.\n"
    "\n"
    "  --by year    move each photo and video of DIR into a folder named after its\n"
    "               year (2023), by its capture time, else its modified time; its\n"
    "               companions (sidecars, RAW twin, Live Photo movie) go along\n"
    "  --by month   the same into year-month folders (2023-05)\n"
    "  --by merge   move every file of DIR's sub-folders up into DIR\n"
    "  --shift S    date by capture times with a camera's clock corrected, as\n"
    "               tidelark-cli rename --shift does (year and month only)\n"
    "  --apply      move the files; refuses when a target already exists\n"
    "  --json       print {entries, conflicts, applied, moved} as JSON\n"
    "\n"
    "Exit status: 0 done (or a clean dry run), 1 failed, 2 usage, 3 nothing to\n"
    "move or a dry run with conflicts.\n";

}  // namespace

int run_archive(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h", "--apply"}, {"--by", "--shift"});
  if (auto done = help_or_fault(options, "archive", kHelp)) return *done;
  auto shifts = parse_time_shifts(options.values_of("--shift"));
  if (!shifts) return usage_error("archive", shifts.error());
  if (options.positionals.size() != 1) return usage_error("archive", "archive takes one folder");
  const auto by = options.value("--by");
  if (!by) return usage_error("archive", "archive needs --by year, month or merge");
  // The user's words on the left, the mode names the backend's commands take on the right.
  static const std::map<std::string, std::string> kModes = {
      {"year", "ByYear"}, {"month", "ByYearMonth"}, {"merge", "MergeSubfolders"}};
  auto mode = kModes.find(*by);
  if (mode == kModes.end()) return usage_error("archive", "--by takes year, month or merge, not " + *by);
  const std::string dir = clean_folder(options.positionals[0]);
  if (auto problem = folder_problem(dir)) {
    report_error(*problem);
    return kFailed;
  }

  // Made only after the arguments and the folder have passed: constructing a Backend also settles
  // a batch left half done, which a mistyped command line should not set off.
  Backend backend;
  CommandResult plan;
  // Companions move with their main file (plan_archive puts them right after
  // it); the listing shows them under it.
  std::set<std::string> members;
  // No scan here, so `members` stays empty and a merge listing marks no companions.
  if (mode->second == "MergeSubfolders") {
    plan = backend.call_showing("preview_archive", Json{{"params", {{"folder_path", dir}, {"mode", mode->second}}}},
                                "listing " + dir);
  } else {
    auto files = backend.call_showing("scan_files", Json{{"folderPath", dir}}, "scanning " + dir);
    if (!files) {
      report_error(dir + ": " + files.error());
      return kFailed;
    }
    // The companions must be collected before the plan_archive call below, which moves the scan's
    // answer into its request.
    for (const auto& file : *files) {
      for (const auto& member : file.at("companions")) members.insert(member.get<std::string>());
    }
    Json time_shifts = Json::array();
    for (const auto& shift : *shifts) {
      // A shift given without a camera is sent with a null camera.
      time_shifts.push_back(Json{{"camera", shift.camera ? Json(*shift.camera) : Json()}, {"seconds", shift.seconds}});
    }
    plan = backend.call(
        "plan_archive",
        Json{{"params",
              {{"files", std::move(*files)}, {"mode", mode->second}, {"time_shifts", std::move(time_shifts)}}}});
  }
  if (!plan) {
    report_error(dir + ": " + plan.error());
    return kFailed;
  }
  std::vector<Move> moves;
  for (const auto& op : *plan) moves.push_back({op.at("old_path"), op.at("new_path")});
  std::vector<Conflict> conflicts;
  // An empty plan skips the check and ends further down as nothing to do.
  if (!moves.empty()) {
    auto checked = batch_conflicts(backend, "archive", *plan);
    if (!checked) {
      report_error(dir + ": " + checked.error());
      return kFailed;
    }
    conflicts = std::move(*checked);
  }
  const bool apply = options.has("--apply");

  // Called once on each way out from here on. `applied` is true only after the execution
  // succeeded; otherwise the JSON reports 0 moved, however long the plan is.
  auto print_report = [&](bool applied) {
    if (options.has("--json")) {
      Json out{{"entries", *plan},
               {"conflicts", Json::array()},
               {"applied", applied},
               {"moved", applied ? moves.size() : 0}};
      for (const auto& c : conflicts) {
        out["conflicts"].push_back(Json{{"old_path", c.from}, {"new_path", c.to}, {"reason", c.reason}});
      }
      std::cout << json::dump(out) << "\n";
      return;
    }
    const Painter paint(platform::OutputStream::Out);
    std::map<std::string, std::string> conflict_of;
    // emplace keeps the first reason when one source has several conflicts, so a listing line
    // shows one, while the count below and the JSON include them all.
    for (const auto& c : conflicts) conflict_of.emplace(c.from, c.reason);
    std::string text;
    const bool merge = mode->second == "MergeSubfolders";
    for (const auto& op : *plan) {
      const std::string from = op.at("old_path");
      const std::string to = op.at("new_path");
      const std::string folder = op.at("target_folder");
      if (members.contains(from)) text += "  + ";
      // A merge line puts target_folder before the old name and ends in the new name, as in
      // "trip/a.jpg -> a.jpg". The other modes show the old name and the folder it goes to, as in
      // "a.jpg -> 2023-05/".
      if (merge) {
        text += folder;
        text += platform::kSeparator;
      }
      text += platform::base_name(from);
      text += " -> ";
      text += merge ? paint(Colour::Cyan, platform::base_name(to)) : paint(Colour::Cyan, folder + platform::kSeparator);
      if (auto c = conflict_of.find(from); c != conflict_of.end())
        text += "  " + paint(Colour::Red, "conflict: " + c->second);
      text += "\n";
    }
    std::cout << text << moves.size() << " to move";
    if (!conflicts.empty()) std::cout << ", " << paint(Colour::Red, counted(conflicts.size(), "conflict"));
    std::cout << "\n";
    if (applied) {
      std::cout << "moved " << moves.size() << (moves.size() == 1 ? " file" : " files") << "\n";
    } else if (!apply && !moves.empty() && conflicts.empty()) {
      std::cout << "dry run: nothing moved; run again with --apply to move\n";
    }
  };

  if (moves.empty()) {
    print_report(false);
    return kNothingToDo;
  }
  // One conflict holds back the whole batch. With --apply that is a failure (1); in a dry run it
  // is an answer, told apart from a clean one by exit code 3.
  if (!conflicts.empty()) {
    print_report(false);
    if (apply) {
      report_error(counted(conflicts.size(), "conflict") + " in " + dir + "; nothing moved");
      return kFailed;
    }
    return kNothingToDo;
  }
  if (!apply) {
    print_report(false);
    return kDone;
  }
  auto done = backend.call_showing("execute_archive", Json{{"operations", *plan}},
                                   "moving " + std::to_string(moves.size()) + " files");
  if (!done) {
    print_report(false);
    // Asked of the same backend straight after the failure. When the batch names no move it
    // stopped on, the message names the folder instead.
    const std::string which = batch_just_run(backend).stopped;
    report_error((which.empty() ? dir : which) + ": " + done.error());
    return kFailed;
  }
  print_report(true);
  // The id is empty when nothing was journaled; there is then nothing to undo by id, and no hint
  // is printed.
  if (auto id = batch_just_run(backend).id; !id.empty()) {
    // On stderr with --json, so the JSON on stdout stays one value.
    (options.has("--json") ? std::cerr : std::cout)
        << "batch " << id << " (tidelark-cli undo " << id << " takes it back)\n";
  }
  return kDone;
}

}  // namespace tidelark::cli
