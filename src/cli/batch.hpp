#pragma once

// Checks and reports shared by the rename and archive sub-commands: which
// planned moves cannot run (as the backend's check finds them), where a
// failed batch stopped, and which folders a recursive run visits.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"

namespace tidelark::cli {

struct Move {
  std::string from;
  std::string to;
};

struct Conflict {
  std::string from;
  std::string to;
  std::string reason;
};

// The moves that cannot run, as preflight_batch answers for `operations`
// (the entries of execute_rename when `kind` is "rename", of execute_archive
// when "archive"), each with its reason worded for the terminal; or the
// check's error text.
std::expected<std::vector<Conflict>, std::string> batch_conflicts(Backend& backend, std::string_view kind,
                                                                  const Json& operations);

// The same check for renames, run in process on typed moves: a JSON
// round trip of a big plan costs more than the check.
std::vector<Conflict> rename_conflicts(const std::vector<Move>& moves);

// The batch this process just ran, as the batch itself tells (last_batch).
struct BatchRan {
  std::string id;       // "" when nothing was journaled
  std::string stopped;  // a failed batch's move on which it stopped ("/d/a.jpg -> b.jpg"), else ""
};
BatchRan batch_just_run(Backend& backend);

// DIR, then with `recursive` every folder below it in name order (folders
// whose names start with "." and links to folders are left out).
std::vector<std::string> folders_to_visit(const std::string& dir, bool recursive);

}  // namespace tidelark::cli
