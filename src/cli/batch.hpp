#pragma once

// Checks and reports shared by the rename and archive sub-commands: which
// planned moves cannot run, and which folders a recursive run visits.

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

// Moves that would fail or replace something: two moves to one target, or
// a target that exists and is not itself moved away in the same batch.
std::vector<Conflict> find_conflicts(const std::vector<Move>& moves);

// After a failed batch: the first move, in the order the batch runs them,
// that did not happen ("a.jpg -> b.jpg"), or "" when none can be told.
std::string first_move_not_done(const std::vector<Move>& moves);

// DIR, then with `recursive` every folder below it in name order (folders
// whose names start with "." are left out, and a folder reached twice
// through links is visited once).
std::vector<std::string> folders_to_visit(Backend& backend, const std::string& dir, bool recursive);

}  // namespace tidelark::cli
