#pragma once

// The plan of a batch: what the journal writes and the run carries out. Kept
// apart from batch.hpp so the journal's format and the batch's running both
// build on it without including each other.

#include <string>
#include <vector>

#include "platform/batch_files.hpp"

namespace tidelark::core {

enum class BatchKind { Rename, Archive, Move, Trash, Undo };

// "rename", "archive", "move", "trash", "undo".
const char* batch_kind_name(BatchKind kind);

// The last part of a path as the batch's messages show it (the whole path
// when it has none).
std::string shown_name(const std::string& path);

// One file of a batch.
struct BatchStep {
  enum class Action {
    Move,     // a rename within one file system
    Copy,     // to another file system: copy, check, then remove the source
    Trash,    // to the user's trash
    Restore,  // out of the trash: a Move, then its .trashinfo goes
  };
  Action action = Action::Move;
  std::string source;
  std::string target;     // empty for Trash
  std::string temporary;  // Move: source + suffix when the target is another step's source; Copy: target + suffix
  platform::FileIdentity identity;  // of the source, when planned
  std::string trash_info;           // Restore only
};

struct BatchPlan {
  BatchKind kind = BatchKind::Rename;
  std::string folder;                // what the user was working on, for the list
  std::vector<std::string> folders;  // made before the first step
  std::vector<BatchStep> steps;
  std::string undoes;  // Undo: the id of the batch it takes back
};

}  // namespace tidelark::core
