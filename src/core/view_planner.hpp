#pragma once

// The window's plans, for front doors without a window: the rename view's
// planner and the archive view's dated folders, built from a scanned file
// list with the same rules as the interface, so a name proposed in a
// terminal is the name the window would propose.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/archiver.hpp"
#include "core/renamer.hpp"
#include "utils/file_info.hpp"

namespace tidelark::core {

enum class TimeChoice { Taken, Modified };

// A correction of a camera's clock: `seconds` added to the capture time of
// every file whose camera is `camera` (every file when it is null). Shifts
// that meet one file add up. Nothing is written into the files.
struct TimeShift {
  std::optional<std::string> camera;
  std::int64_t seconds = 0;
};

// The sum of the shifts that meet a file of `camera`.
std::int64_t shift_for(const std::vector<TimeShift>& shifts, const std::optional<std::string>& camera);

// A capture time text moved by `seconds`, rolled over by the calendar;
// nothing when the text is no time.
std::optional<LocalDateTime> shifted_time(const std::optional<std::string>& text, std::int64_t seconds);

struct ViewPlanSettings {
  bool prefer_date_taken = false;
  std::string date_format;       // empty: "YYYY-MM-DD HHmmss"
  std::string duplicate_suffix;  // empty: "(c)"
  std::vector<TimeShift> time_shifts;
  // Companions are kept: a stem given to one group is taken for all others.
  bool keep_companions = false;
};

// A companion's rename, planned with its main file's entry.
struct ViewCompanionRename {
  std::string old_path;
  std::string new_path;
  std::string old_name;
  std::string new_name;
};

// One entry of the rename view's plan. time_source is left out in
// ByFileName mode; is_padded marks a name time that lacked its seconds or
// its time of day.
struct ViewRenameEntry {
  std::string old_path;
  std::string new_path;
  std::string old_name;
  std::string new_name;
  std::optional<std::string> date_taken;
  std::optional<std::string> date_created;
  std::optional<std::string> date_modified;
  std::optional<std::string> time_source;
  bool is_padded = false;
  std::vector<ViewCompanionRename> companions;  // the main file's companions, renamed along
  std::int64_t time_shift = 0;                  // seconds added to the capture time the name came from
};

struct NameStem {
  std::string stem;  // "2023-01-02 030405"
  bool padded = false;
};

// The first date and time written in a name that exists in the calendar:
// six fields, else five (seconds 00), else the date alone (000000). Digits
// are ASCII; a separator is any one character.
std::optional<NameStem> stem_from_name(std::string_view name);

// Paths named as some file's companions: those are never a row or a plan
// entry of their own. Empty for lists without groups.
std::unordered_set<std::string> member_paths(const std::vector<FileInfo>& files);

// The rename view's plan over `files` in list order; `selected` null plans
// every file. The files' texts move into the entries. A file named in
// another's `companions` is never planned on its own: it takes its main's
// new stem, and a duplicate number is one the whole group can use.
std::vector<ViewRenameEntry> plan_view_renames(std::vector<FileInfo> files, RenameMode mode,
                                               const std::unordered_set<std::string>* selected,
                                               const std::unordered_map<std::string, TimeChoice>& choices,
                                               const ViewPlanSettings& settings);

// The archive view's dated folders (ByYear, ByYearMonth): the capture time
// (moved by the shifts), else the modified time; a capture time that is
// present but unreadable gives no folder. Companions follow their main file into its folder,
// right after it. MergeSubfolders is preview_archive's.
std::vector<ArchiveOperation> plan_view_archive(const std::vector<FileInfo>& files, ArchiveMode mode,
                                                const std::unordered_set<std::string>* selected,
                                                const std::vector<TimeShift>& time_shifts = {});

}  // namespace tidelark::core
