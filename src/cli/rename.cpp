/*
 * Plans new names for the media files of one or more folders, reports the plan as text or JSON,
 * and carries it out with --apply. The options are checked first, then each folder is scanned and
 * planned on its own. The joined plan is reduced to a list of moves and tested for conflicts, and
 * that list decides which of the exits at the end is taken. The backend renames files in a single
 * call, reached when --apply is given, something changes and no conflict was found.
 */
#include <iostream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cli/app.hpp"
#include "cli/batch.hpp"
#include "cli/folder_arg.hpp"
#include "cli/options.hpp"
#include "cli/time_shift.hpp"
#include "commands/plan_records.hpp"
#include "core/name_time.hpp"
#include "core/view_planner.hpp"
#include "platform/path_text.hpp"
#include "utils/folder_scan.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli rename DIR [--by time|name] [--format PATTERN] [--suffix SUFFIX]\n"
    "                           [--prefer-taken | --no-prefer-taken] [--shift [CAMERA=]±[D.]HH:MM[:SS]]...\n"
    "                           [--recursive] [--apply] [--json]\n"
    "\n"
    "Proposes for every photo and video in DIR the name the Tidelark window would\n"
    "propose, and with --apply renames the files. Without --apply nothing on disk\n"
    "changes. Each line shows the old and the new name after a mark comparing the\n"
    "time in the old name with the new one: = same time, ≈ within the tolerance\n"
    "(time_tolerance_seconds), < the old name's time is earlier, > it is later.\n"
    "A file's companions (sidecars, the RAW twin, a Live Photo's movie) take its\n"
    "new name along; each is shown under it after a +.\n"
    "\n"
    "  --by time        name after the capture time (default), else the created or\n"
    "                   modified time, whichever is earliest\n"
    "  --by name        name after a date and time already written in the name\n"
    "  --format P       date_format for this run, e.g. \"YYYY-MM-DD HHmmss\"\n"
    "  --suffix S       duplicate_suffix for this run; each c becomes a number, e.g. \"(c)\"\n"
    "  --prefer-taken   name after the capture time even when another time is earlier\n"
    "  --no-prefer-taken  the earliest time wins (overrides the setting)\n"
    "  --shift S        correct a camera's clock: add S to the capture time of the\n"
    "                   files of CAMERA (as scan shows it), or of every file without\n"
    "                   CAMERA=; e.g. --shift \"Canon EOS R5=-01:00\" --shift +0.00:00:30.\n"
    "                   May be repeated; shifts meeting one file add up. Only the\n"
    "                   names change, never the files' metadata\n"
    "  --recursive      also every folder below DIR (not those starting with \".\"),\n"
    "                   each planned on its own as the window would\n"
    "  --apply          rename the files; refuses when there are conflicts\n"
    "  --json           print {entries, conflicts, applied, renamed} as JSON\n"
    "\n"
    "Settings not given come from config.json. Exit status: 0 done (or a clean dry\n"
    "run), 1 failed, 2 usage, 3 nothing to rename or a dry run with conflicts.\n";

// The planner's entries, kept typed (a JSON record per entry costs more than
// the plan), and for each the mark comparing the time in its old name with
// the new one.
struct Planned {
  std::vector<core::ViewRenameEntry> entries;
  // Runs parallel to `entries`: marks[i] belongs to entries[i], and the report indexes both with
  // one counter. Empty when the two names give nothing to compare.
  std::vector<std::optional<core::TimeMark>> marks;
  std::vector<std::string> without_name;  // listed files the planner could not name
};

}  // namespace

int run_rename(const Arguments& args) {
  const auto options =
      parse_options(args, {"--json", "--help", "-h", "--prefer-taken", "--no-prefer-taken", "--recursive", "--apply"},
                    {"--by", "--format", "--suffix", "--shift"});
  // Tested before the fault, so help still shows when a later word is wrong.
  if (options.has("--help") || options.has("-h")) {
    std::cout << kHelp;
    return kDone;
  }
  if (options.fault) return usage_error("rename", *options.fault);
  if (options.positionals.size() != 1) return usage_error("rename", "rename takes one folder");
  const std::string by = options.value("--by").value_or("time");
  if (by != "time" && by != "name") return usage_error("rename", "--by takes time or name, not " + by);
  // Refusing the pair here means the order of the two overrides further down does not matter.
  if (options.has("--prefer-taken") && options.has("--no-prefer-taken")) {
    return usage_error("rename", "--prefer-taken and --no-prefer-taken exclude each other");
  }
  // Cleaned before it is checked, so messages and the paths joined from it show the same spelling.
  const std::string dir = clean_folder(options.positionals[0]);
  if (auto problem = folder_problem(dir)) {
    report_error(*problem);
    return kFailed;
  }
  const bool as_json = options.has("--json");
  // Parsed before the backend starts, so a mistyped shift ends as a usage error without any scan.
  auto shifts = parse_time_shifts(options.values_of("--shift"));
  if (!shifts) return usage_error("rename", shifts.error());

  Backend backend;
  const AppConfig config = backend.settings();
  // Starts from config.json and lets the options below replace single fields. `config` is const
  // and stays as read, so the overrides last for this run. `shifts` is moved from here and must
  // not be read again.
  core::ViewPlanSettings settings{config.prefer_date_taken, config.date_format, config.duplicate_suffix,
                                  std::move(*shifts), config.keep_companions};
  if (options.has("--prefer-taken")) settings.prefer_date_taken = true;
  if (options.has("--no-prefer-taken")) settings.prefer_date_taken = false;
  if (auto format = options.value("--format")) settings.date_format = *format;
  if (auto suffix = options.value("--suffix")) settings.duplicate_suffix = *suffix;
  const std::int64_t tolerance = config.time_tolerance_seconds;
  const auto mode = by == "time" ? core::RenameMode::ByDateTime : core::RenameMode::ByFileName;

  // scan_files and plan_rename as the window calls them, in process.
  Planned planned;
  // One plan for each folder: the planner sees one folder's files at a time, so files of the same
  // name in two folders do not meet in it.
  for (const auto& folder : folders_to_visit(dir, options.has("--recursive"))) {
    auto files = backend.run_showing("scanning " + folder,
                                     [&folder, &config] { return scan_folder(folder, scan_options(config)); });
    // Companions that are listed themselves go with their main file, never
    // on a line of their own.
    const auto members = core::member_paths(files);
    // Copies of the paths, because `files` is moved into the planner before the walk below needs
    // them.
    std::vector<std::string> listed;
    listed.reserve(files.size());
    for (const auto& f : files) {
      if (members.empty() || !members.contains(f.path)) listed.push_back(f.path);
    }
    auto plan = core::plan_view_renames(std::move(files), mode, nullptr, {}, settings);
    // The plan keeps the list's order: a file without an entry is one the
    // walk passes over.
    std::size_t next = 0;
    planned.marks.reserve(planned.marks.size() + plan.size());
    for (const auto& entry : plan) {
      // With a, b, c listed and entries for a and c, a matches at once, b goes to without_name,
      // then c matches. The bound keeps the walk inside the list, and what remains after the last
      // entry is unnamed too.
      while (next < listed.size() && listed[next] != entry.old_path)
        planned.without_name.push_back(std::move(listed[next++]));
      ++next;
      planned.marks.push_back(core::time_mark(entry.old_name, entry.new_name, tolerance));
    }
    while (next < listed.size()) planned.without_name.push_back(std::move(listed[next++]));
    // The first plan is taken over whole, which spares moving its entries singly in the usual run
    // over one folder. Appending later plans keeps the order in which the marks were pushed.
    if (planned.entries.empty()) {
      planned.entries = std::move(plan);
    } else {
      planned.entries.insert(planned.entries.end(), std::make_move_iterator(plan.begin()),
                             std::make_move_iterator(plan.end()));
    }
  }

  // Every file whose name changes, a main file's companions right after it.
  std::vector<Move> moves;
  moves.reserve(planned.entries.size());
  // Counts main files and companions, changed or not. Three entries, one with 2 companions, make 5
  // files; with 4 moves the report says 1 keeps its name. A file adds at most one move, so that
  // unsigned subtraction cannot wrap.
  std::size_t planned_files = 0;
  for (const auto& entry : planned.entries) {
    planned_files += 1 + entry.companions.size();
    if (entry.old_name != entry.new_name) moves.push_back({entry.old_path, entry.new_path});
    for (const auto& member : entry.companions) {
      if (member.old_name != member.new_name) moves.push_back({member.old_path, member.new_path});
    }
  }
  // Looks at the moves of all folders together, companions included, so a clash on a companion
  // holds back the whole run.
  const std::vector<Conflict> conflicts = moves.empty() ? std::vector<Conflict>{} : rename_conflicts(moves);
  const bool apply = options.has("--apply");

  // Captured by reference in print_report, so an id set after the rename shows up there; while it
  // is empty the report leaves the batch out.
  std::string batch_id;  // the journal's id of an applied batch
  // Prints the plan and its outcome; each exit below calls it once, so with --json stdout holds a
  // single document.
  auto print_report = [&](bool applied, std::size_t renamed) {
    if (as_json) {
      // Written as text from the typed entries: JSON records for a big plan
      // cost more than planning it.
      std::string text = "{\"entries\":[";
      // Room for the usual entry: the fixed text, two paths, names and times.
      if (!planned.entries.empty())
        text.reserve(planned.entries.size() * (320 + 2 * planned.entries[0].old_path.size()));
      for (std::size_t i = 0; i < planned.entries.size(); ++i) {
        if (i > 0) text += ',';
        // The entry as plan_rename answers it, then "mark".
        JsonObjectText entry(text);
        write_rename_entry(planned.entries[i], entry);
        if (const auto& mark = planned.marks[i]) {
          entry.text("mark", core::mark_text(*mark));
        } else {
          entry.null("mark");
        }
        // Must come before the next round, which writes its comma straight into the same text.
        entry.close();
      }
      Json rest{{"conflicts", Json::array()}, {"applied", applied}, {"renamed", renamed}};
      if (!batch_id.empty()) rest["batch"] = batch_id;
      for (const auto& c : conflicts) {
        rest["conflicts"].push_back(Json{{"old_path", c.from}, {"new_path", c.to}, {"reason", c.reason}});
      }
      text += "],";
      // Drops the "{" of the dumped object so its members continue the one opened by hand; its
      // closing "}" ends both. `rest` has at least three members, so something follows the comma
      // just written.
      text += json::dump(rest).substr(1);
      std::cout << text << "\n";
      return;
    }
    const Painter paint(platform::OutputStream::Out);
    std::string text;
    std::unordered_map<std::string, const Conflict*> conflict_of;
    // Keeps pointers into `conflicts`, which outlives the map. emplace ignores a second conflict
    // for the same old path, so the first reason is shown.
    for (const auto& c : conflicts) conflict_of.emplace(c.from, &c);
    auto conflict_note = [&](const std::string& from) {
      auto conflict = conflict_of.find(from);
      return conflict == conflict_of.end() ? std::string()
                                           : "  " + paint(Colour::Red, "conflict: " + conflict->second->reason);
    };
    for (std::size_t i = 0; i < planned.entries.size(); ++i) {
      const auto& entry = planned.entries[i];
      const auto& mark = planned.marks[i];
      // A blank stands in for a missing mark, so the names still line up.
      const std::string mark_shown = mark ? core::mark_text(*mark) : " ";
      // Comparing an empty optional with a value gives false, so an entry without a mark is not
      // coloured as earlier.
      const bool earlier = mark == core::TimeMark::Earlier;
      std::string line = paint(earlier ? Colour::Yellow : Colour::Dim, mark_shown) + " ";
      if (entry.old_name == entry.new_name) {
        line += paint(Colour::Dim, entry.old_name + " (keeps its name)");
      } else {
        line += paint(earlier ? Colour::Yellow : Colour::None, entry.old_name) + " -> " +
                paint(entry.is_padded ? Colour::Yellow : Colour::Cyan, entry.new_name);
      }
      if (entry.time_shift != 0) line += paint(Colour::Dim, "  (clock " + shift_text(entry.time_shift) + ")");
      text += line + conflict_note(entry.old_path) + "\n";
      for (const auto& member : entry.companions) {
        text += "  + ";
        text += member.old_name == member.new_name ? paint(Colour::Dim, member.old_name + " (keeps its name)")
                                                   : member.old_name + " -> " + paint(Colour::Cyan, member.new_name);
        text += conflict_note(member.old_path) + "\n";
      }
    }
    for (const auto& path : planned.without_name) {
      // The reason follows from --by, as the planner gives no entry, and so no explanation, for
      // these files.
      text += paint(Colour::Dim, "- " + std::string(platform::base_name(path)) +
                                     (by == "time" ? " (no time found)" : " (no date in its name)")) +
              "\n";
    }
    std::cout << text;
    std::cout << moves.size() << " to rename, " << planned_files - moves.size() << " keep their names, "
              << planned.without_name.size() << " without a new name";
    if (!conflicts.empty()) std::cout << ", " << paint(Colour::Red, counted(conflicts.size(), "conflict"));
    std::cout << "\n";
    if (applied) {
      std::cout << "renamed " << renamed << (renamed == 1 ? " file" : " files") << "\n";
      if (!batch_id.empty())
        std::cout << "batch " << batch_id << " (tidelark-cli undo " << batch_id << " takes it back)\n";
    } else if (!apply && !moves.empty() && conflicts.empty()) {
      std::cout << "dry run: nothing renamed; run again with --apply to rename\n";
    }
  };

  // The exits are ordered: nothing to change comes first, so --apply on a folder whose names are
  // already right gives kNothingToDo, not an error.
  if (moves.empty()) {
    print_report(false, 0);
    return kNothingToDo;
  }
  // One conflict stops all the moves. With --apply that is a failure, since the user asked for a
  // change; in a dry run the report itself is the answer, and the status warns scripts.
  if (!conflicts.empty()) {
    print_report(false, 0);
    if (apply) {
      report_error(counted(conflicts.size(), "conflict") + " in " + dir + "; nothing renamed");
      return kFailed;
    }
    return kNothingToDo;
  }
  if (!apply) {
    print_report(false, 0);
    return kDone;
  }
  // execute_rename reads paths and names; a companion is one more operation.
  Json operations = Json::array();
  // Keeps the order of `moves`, so a main file's operation stands right before those of its
  // companions.
  for (const auto& m : moves) {
    operations.push_back(Json{{"old_path", m.from},
                              {"new_path", m.to},
                              {"old_name", platform::base_name(m.from)},
                              {"new_name", platform::base_name(m.to)}});
  }
  auto done = backend.call_showing("execute_rename", Json{{"operations", std::move(operations)}},
                                   "renaming " + counted(moves.size(), "file"));
  if (!done) {
    // The plan is still printed, with applied false and 0 renamed, and the error follows on
    // stderr.
    print_report(false, 0);
    // Names the path where the batch stopped, when there is one; otherwise the message falls back
    // to the folder.
    const std::string which = batch_just_run(backend).stopped;
    report_error((which.empty() ? dir : which) + ": " + done.error());
    return kFailed;
  }
  // Has to be set before the report, which prints it together with the undo command. Success
  // counts as all moves done, so the number renamed is the number of moves.
  batch_id = batch_just_run(backend).id;
  print_report(true, moves.size());
  return kDone;
}

}  // namespace tidelark::cli
