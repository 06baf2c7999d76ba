#include <iostream>
#include <unordered_map>

#include "cli/app.hpp"
#include "cli/batch.hpp"
#include "cli/folder_arg.hpp"
#include "cli/options.hpp"
#include "commands/plan_records.hpp"
#include "core/name_time.hpp"
#include "core/view_planner.hpp"
#include "utils/folder_scan.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli rename DIR [--by time|name] [--format PATTERN] [--suffix SUFFIX]\n"
    "                           [--prefer-taken | --no-prefer-taken] [--recursive] [--apply] [--json]\n"
    "\n"
    "Proposes for every photo and video in DIR the name the Tidelark window would\n"
    "propose, and with --apply renames the files. Without --apply nothing on disk\n"
    "changes. Each line shows the old and the new name after a mark comparing the\n"
    "time in the old name with the new one: = same time, ≈ within the tolerance\n"
    "(time_tolerance_seconds), < the old name's time is earlier, > it is later.\n"
    "\n"
    "  --by time        name after the capture time (default), else the created or\n"
    "                   modified time, whichever is earliest\n"
    "  --by name        name after a date and time already written in the name\n"
    "  --format P       date_format for this run, e.g. \"YYYY-MM-DD HHmmss\"\n"
    "  --suffix S       duplicate_suffix for this run; each c becomes a number, e.g. \"(c)\"\n"
    "  --prefer-taken   name after the capture time even when another time is earlier\n"
    "  --no-prefer-taken  the earliest time wins (overrides the setting)\n"
    "  --recursive      also every folder below DIR (not those starting with \".\"),\n"
    "                   each planned on its own as the window would\n"
    "  --apply          rename the files; refuses when there are conflicts\n"
    "  --json           print {entries, conflicts, applied, renamed} as JSON\n"
    "\n"
    "Settings not given come from config.json. Exit status: 0 done (or a clean dry\n"
    "run), 1 failed, 2 usage, 3 nothing to rename or a dry run with conflicts.\n";

struct Planned {
  std::vector<Json> entries;              // the planner's entries, with "mark" added
  std::vector<std::string> without_name;  // listed files the planner could not name
};

}  // namespace

int run_rename(const Arguments& args) {
  const auto options =
      parse_options(args, {"--json", "--help", "-h", "--prefer-taken", "--no-prefer-taken", "--recursive", "--apply"},
                    {"--by", "--format", "--suffix"});
  if (options.has("--help") || options.has("-h")) {
    std::cout << kHelp;
    return kDone;
  }
  if (options.fault) return usage_error("rename", *options.fault);
  if (options.positionals.size() != 1) return usage_error("rename", "rename takes one folder");
  const std::string by = options.value("--by").value_or("time");
  if (by != "time" && by != "name") return usage_error("rename", "--by takes time or name, not " + by);
  if (options.has("--prefer-taken") && options.has("--no-prefer-taken")) {
    return usage_error("rename", "--prefer-taken and --no-prefer-taken exclude each other");
  }
  const std::string dir = clean_folder(options.positionals[0]);
  if (auto problem = folder_problem(dir)) {
    report_error(*problem);
    return kFailed;
  }
  const bool as_json = options.has("--json");

  Backend backend;
  const AppConfig config = backend.settings();
  core::ViewPlanSettings settings{config.prefer_date_taken, config.date_format, config.duplicate_suffix};
  if (options.has("--prefer-taken")) settings.prefer_date_taken = true;
  if (options.has("--no-prefer-taken")) settings.prefer_date_taken = false;
  if (auto format = options.value("--format")) settings.date_format = *format;
  if (auto suffix = options.value("--suffix")) settings.duplicate_suffix = *suffix;
  const std::int64_t tolerance = config.time_tolerance_seconds;
  const auto mode = by == "time" ? core::RenameMode::ByDateTime : core::RenameMode::ByFileName;

  // scan_files and plan_rename as the window calls them, in process.
  Planned planned;
  for (const auto& folder : folders_to_visit(backend, dir, options.has("--recursive"))) {
    auto files = backend.run_showing("scanning " + folder, [&folder, &config] {
      return scan_folder(folder, config.old_3gp_utc, config.include_raw_files);
    });
    std::vector<std::string> listed;
    listed.reserve(files.size());
    for (const auto& f : files) listed.push_back(f.path);
    auto plan = core::plan_view_renames(std::move(files), mode, nullptr, {}, settings);
    // The plan keeps the list's order: a file without an entry is one the
    // walk passes over.
    std::size_t next = 0;
    planned.entries.reserve(planned.entries.size() + plan.size());
    for (auto& entry : plan) {
      while (next < listed.size() && listed[next] != entry.old_path)
        planned.without_name.push_back(std::move(listed[next++]));
      ++next;
      const auto mark = core::time_mark(entry.old_name, entry.new_name, tolerance);
      Json record = rename_entry_json(std::move(entry));
      record["mark"] = mark ? Json(core::mark_text(*mark)) : Json(nullptr);
      planned.entries.push_back(std::move(record));
    }
    while (next < listed.size()) planned.without_name.push_back(std::move(listed[next++]));
  }

  std::vector<Move> moves;
  moves.reserve(planned.entries.size());
  // Indexes into planned.entries of the files whose name changes.
  std::vector<std::size_t> batch;
  for (std::size_t i = 0; i < planned.entries.size(); ++i) {
    const Json& entry = planned.entries[i];
    if (entry.at("old_name") == entry.at("new_name")) continue;
    moves.push_back({entry.at("old_path"), entry.at("new_path")});
    batch.push_back(i);
  }
  const auto conflicts = find_conflicts(moves);
  const bool apply = options.has("--apply");

  std::string batch_id;  // the journal's id of an applied batch
  auto print_report = [&](bool applied, std::size_t renamed) {
    if (as_json) {
      // Written entry by entry: a whole copy of a big plan costs more than the plan.
      std::string text = "{\"entries\":[";
      for (std::size_t i = 0; i < planned.entries.size(); ++i) {
        if (i > 0) text += ',';
        text += json::dump(planned.entries[i]);
      }
      Json rest{{"conflicts", Json::array()}, {"applied", applied}, {"renamed", renamed}};
      if (!batch_id.empty()) rest["batch"] = batch_id;
      for (const auto& c : conflicts) {
        rest["conflicts"].push_back(Json{{"old_path", c.from}, {"new_path", c.to}, {"reason", c.reason}});
      }
      text += "],";
      text += json::dump(rest).substr(1);
      std::cout << text << "\n";
      return;
    }
    const Painter paint(platform::OutputStream::Out);
    std::string text;
    std::unordered_map<std::string, const Conflict*> conflict_of;
    for (const auto& c : conflicts) conflict_of.emplace(c.from, &c);
    for (const auto& entry : planned.entries) {
      const std::string old_name = entry.at("old_name");
      const std::string new_name = entry.at("new_name");
      const std::string mark = entry.at("mark").is_string() ? entry.at("mark").get<std::string>() : " ";
      const bool same = old_name == new_name;
      const bool earlier = mark == "<";
      auto conflict = conflict_of.find(entry.at("old_path"));
      std::string line = paint(earlier ? Colour::Yellow : Colour::Dim, mark) + " ";
      if (same) {
        line += paint(Colour::Dim, old_name + " (keeps its name)");
      } else {
        line += paint(earlier ? Colour::Yellow : Colour::None, old_name) + " -> " +
                paint(entry.value("is_padded", false) ? Colour::Yellow : Colour::Cyan, new_name);
      }
      if (conflict != conflict_of.end()) line += "  " + paint(Colour::Red, "conflict: " + conflict->second->reason);
      text += line + "\n";
    }
    for (const auto& path : planned.without_name) {
      text +=
          paint(Colour::Dim, "- " + base_name(path) + (by == "time" ? " (no time found)" : " (no date in its name)")) +
          "\n";
    }
    std::cout << text;
    std::cout << batch.size() << " to rename, " << planned.entries.size() - batch.size() << " keep their names, "
              << planned.without_name.size() << " without a new name";
    if (!conflicts.empty()) std::cout << ", " << paint(Colour::Red, counted(conflicts.size(), "conflict"));
    std::cout << "\n";
    if (applied) {
      std::cout << "renamed " << renamed << (renamed == 1 ? " file" : " files") << "\n";
      if (!batch_id.empty())
        std::cout << "batch " << batch_id << " (tidelark-cli undo " << batch_id << " takes it back)\n";
    } else if (!apply && !batch.empty() && conflicts.empty()) {
      std::cout << "dry run: nothing renamed; run again with --apply to rename\n";
    }
  };

  if (batch.empty()) {
    print_report(false, 0);
    return kNothingToDo;
  }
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
  Json operations = Json::array();
  for (std::size_t i : batch) operations.push_back(planned.entries[i]);
  auto done = backend.call_showing("execute_rename", Json{{"operations", std::move(operations)}},
                                   "renaming " + std::to_string(batch.size()) + " files");
  if (!done) {
    print_report(false, 0);
    const std::string which = first_move_not_done(moves);
    report_error((which.empty() ? dir : which) + ": " + done.error());
    return kFailed;
  }
  batch_id = newest_batch_id(backend);
  print_report(true, batch.size());
  return kDone;
}

}  // namespace tidelark::cli
