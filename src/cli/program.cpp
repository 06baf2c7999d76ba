// tidelark-cli: the program's commands from a terminal. Sub-commands for
// people (scan, rename, archive, thumbnails, config) and `invoke`, which runs
// any command of the table with JSON arguments, for tests and scripts.

#include <iostream>
#include <string>
#include <string_view>

#include "cli/app.hpp"
#include "commands/app_info.hpp"

namespace {

// The help for the program as a whole; the sub-commands shown by run_program keep their own texts
// beside their code, so a new one needs a line here as well.
constexpr const char* kHelp =
    "usage: tidelark-cli COMMAND [ARGS]\n"
    "\n"
    "Names photos and videos after the time they were taken, as the Tidelark\n"
    "window does, with the same settings (config.json).\n"
    "\n"
    "Commands:\n"
    "  scan DIR            list the media files of DIR with their times\n"
    "  rename DIR          propose new names (a dry run); --apply renames\n"
    "  archive DIR --by year|month|merge\n"
    "                      propose moves into dated folders, or up from\n"
    "                      sub-folders (a dry run); --apply moves\n"
    "  batches             list the recorded batches, newest first\n"
    "  undo [BATCH]        take back a batch (the newest when left out)\n"
    "  recover             settle batches a crash left half done\n"
    "  thumbnails DIR      fill the thumbnail cache for DIR\n"
    "  config get|set KEY [VALUE]\n"
    "                      read or change a setting\n"
    "  invoke NAME [JSON]  run one command of the program with JSON arguments\n"
    "\n"
    "Every command takes --json (output for scripts) and --help.\n"
    "Exit status: 0 done, 1 failed, 2 usage, 3 nothing to do or a dry run with\n"
    "conflicts.\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n";

}  // namespace

namespace tidelark::cli {

// Picks the sub-command by the first word and hands it the words after that; the number it returns
// is the exit status of the program.
int run_program(const Arguments& words) {
  // No words is a usage fault, so the help goes to stderr and leaves stdout empty. Help that was
  // asked for goes to stdout with kDone.
  if (words.empty()) {
    std::cerr << kHelp;
    return kUsage;
  }
  const std::string& command = words.front();
  const Arguments args(words.begin() + 1, words.end());
  // Looks at the first word alone: "scan --help" does not stop here but reaches run_scan, which
  // prints its own help.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return kDone;
  }
  if (command == "--version") {
    std::cout << "tidelark-cli " << app_info::kVersion << "\n";
    return kDone;
  }
  // Names must match exactly, including case. Returning at once means a sub-command's status is
  // passed on unchanged, and a word that matches none of them falls through to the usage error at
  // the end.
  if (command == "scan") return run_scan(args);
  if (command == "rename") return run_rename(args);
  if (command == "archive") return run_archive(args);
  if (command == "thumbnails") return run_thumbnails(args);
  if (command == "config") return run_config(args);
  if (command == "batches") return run_batches(args);
  if (command == "undo") return run_undo(args);
  if (command == "recover") return run_recover(args);
  if (command == "invoke") return run_invoke(args);
  return usage_error("", "unknown command " + command);
}

}  // namespace tidelark::cli
