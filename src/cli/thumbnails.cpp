/*
 * Fills the thumbnail cache for one folder from the command line and reports the outcome. The
 * folder is scanned first, then one get_thumbnail call per file goes to the backend as a group,
 * and each answer is matched to its file by index. The same callback fills the JSON rows and the
 * three counters, from which the summary line and the exit status are taken.
 */
#include <iostream>

#include "cli/app.hpp"
#include "cli/batch.hpp"
#include "cli/options.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli thumbnails DIR [--json]\n"
    "\n"
    "Makes the thumbnails of every photo and video in DIR and keeps them in the\n"
    "thumbnail cache the window uses, so the folder opens with its pictures.\n"
    "\n"
    "  --json   print [{path, thumbnail, error}] as JSON; thumbnail is the cached\n"
    "           file, or null when none can be made for that kind of file\n"
    "\n"
    "Exit status: 0 done, 1 some thumbnails failed, 2 usage, 3 no files.\n";

}  // namespace

int run_thumbnails(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  if (auto done = help_or_fault(options, "thumbnails", kHelp)) return *done;
  const auto folder = one_folder(options, "thumbnails");
  if (!folder) return folder.error();
  const std::string& dir = *folder;
  // Built after the options have passed, so help and usage faults end the run without a backend.
  Backend backend;
  auto files = scan_showing(backend, dir);
  if (!files) return files.error();
  std::vector<std::string> paths;
  std::vector<Json> calls;
  for (const auto& f : *files) {
    paths.push_back(f.at("path"));
    calls.push_back(Json{{"filePath", paths.back()}});
  }
  // One row per path, in the order of the calls, so index i of an answer fits paths and results
  // alike.
  Json results = Json::array();
  for (const auto& path : paths) results.push_back(Json{{"path", path}, {"thumbnail", nullptr}, {"error", nullptr}});
  std::size_t made = 0;
  std::size_t none = 0;
  std::size_t failed = 0;
  backend.call_many("get_thumbnail", std::move(calls), "thumbnails of " + dir, [&](std::size_t i, CommandResult r) {
    if (!r) {
      ++failed;
      results[i]["error"] = r.error();
      if (!options.has("--json")) report_error(paths[i] + ": " + r.error());
    } else if (r->is_string() && !r->get<std::string>().empty()) {
      ++made;
      results[i]["thumbnail"] = *r;
    } else {
      // Neither an error nor a path: the row keeps both nulls and the exit status is unaffected.
      ++none;
    }
  });
  if (options.has("--json")) {
    std::cout << json::dump(results) << "\n";
  } else {
    std::cout << made << " thumbnails ready";
    if (none > 0) std::cout << ", " << none << " files of a kind without thumbnails";
    if (failed > 0) std::cout << ", " << failed << " failed";
    std::cout << "\n";
  }
  // With no files the output, an empty array or a count of 0, has still been printed.
  if (paths.empty()) return kNothingToDo;
  return failed > 0 ? kFailed : kDone;
}

}  // namespace tidelark::cli
