/*
 * Scans one folder through the backend and prints the records as a coloured table, or unchanged as
 * JSON. Arguments and folder are checked before the backend is built, and a failure in either step
 * returns its ready-made exit status.
 */
#include <iostream>

#include "cli/app.hpp"
#include "cli/options.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli scan DIR [--json]\n"
    "\n"
    "Lists the photos and videos lying directly in DIR, in the order the window\n"
    "shows them: name, capture time, where the capture time came from, created\n"
    "and modified time, and the camera (the name rename --shift takes). What was\n"
    "not found shows as -.\n"
    "\n"
    "  --json   print the scan_files result (an array of FileInfo records)\n";

// Null, or any other value that is not a string, becomes "-", so a time that was not found does
// not make get throw.
std::string text_or_dash(const Json& value) { return value.is_string() ? value.get<std::string>() : "-"; }

}  // namespace

int run_scan(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  if (auto done = help_or_fault(options, "scan", kHelp)) return *done;
  const auto folder = one_folder(options, "scan");
  if (!folder) return folder.error();
  const std::string& dir = *folder;
  Backend backend;
  auto files = scan_showing(backend, dir);
  if (!files) return files.error();
  if (options.has("--json")) {
    std::cout << json::dump(*files) << "\n";
    return kDone;
  }
  const Painter paint(platform::OutputStream::Out);
  std::vector<std::vector<TableCell>> rows;
  // The six cells of a row follow the order of the headings passed to print_table; a new column
  // has to be added in both places.
  rows.reserve(files->size());
  for (const auto& f : *files) {
    // Green marks a capture time that was found; the dash for a missing one is dimmed.
    const bool taken = f.at("date_taken").is_string();
    rows.push_back({{f.at("name").get<std::string>()},
                    {text_or_dash(f.at("date_taken")), taken ? Colour::Green : Colour::Dim},
                    {text_or_dash(f.at("date_taken_source")), Colour::Dim},
                    {text_or_dash(f.at("date_created"))},
                    {text_or_dash(f.at("date_modified"))},
                    {text_or_dash(f.value("camera", Json())), Colour::Dim}});
  }
  print_table(std::cout, paint, {"NAME", "TAKEN", "SOURCE", "CREATED", "MODIFIED", "CAMERA"}, rows);
  std::cout << counted(files->size(), "file") << "\n";
  return kDone;
}

}  // namespace tidelark::cli
