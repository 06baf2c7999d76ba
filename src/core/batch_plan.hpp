#pragma once

// The plan of a batch: what the journal writes and the run carries out. Kept
// apart from batch.hpp so the journal's format and the batch's running both
// build on it without including each other.

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/batch_files.hpp"
#include "platform/file_ops.hpp"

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
  std::string trash_info;           // Restore, or a Copy back out of the trash
  std::size_t group = 0;            // companions renamed together share a number; 0 for none (not journaled)
};

struct BatchPlan {
  BatchKind kind = BatchKind::Rename;
  std::string folder;                // what the user was working on, for the list
  std::vector<std::string> folders;  // made before the first step
  std::vector<BatchStep> steps;
  std::string undoes;  // Undo: the id of the batch it takes back
};

// Names a folder holds, or that a plan has handed out in it, seen as
// companions see them: a new file whose stem (or whole name) is the stem of
// one of them would pair up with a stranger, so that name counts as taken.
class TakenNames {
 public:
  // Reads the folder's names once; a folder that is not there holds none.
  void read(const std::string& folder);
  void add(const std::string& path);
  // `path` or a companion-style match of it is taken.
  bool clashes(const std::string& path) const;
  // Free targets in `folder` for a main file and its companions, numbered
  // together ("IMG_1_1.JPG" with "IMG_1_1.CR2"), and counted as taken.
  std::vector<std::string> take_group(const std::string& folder, const std::string& main_name,
                                      const std::vector<std::string>& member_names);

 private:
  std::unordered_set<std::string> read_;
  std::unordered_set<std::string> names_;  // lower-case full paths
  std::unordered_set<std::string> stems_;  // lower-case folder + stem
};

// Moves `from` to the first free numbered form of `beside`'s name in its
// folder ("IMG_1_1.JPG", "IMG_1_2.JPG", ...): where a file goes when both its
// old and its new name are taken. The new path, or empty when none worked.
std::string move_to_free_name(const std::string& from, const std::string& beside,
                              const platform::ReservationNotice& reserving = {});

}  // namespace tidelark::core
