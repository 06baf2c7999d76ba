#pragma once

// Rename planning (preview_rename) and execution (execute_rename).

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "core/batch.hpp"
#include "core/naming.hpp"
#include "utils/capture_time_reader.hpp"
#include "utils/time_record.hpp"

namespace tidelark::core {

enum class RenameMode { ByDateTime, ByFileName };

struct RenameParams {
  std::string folder_path;
  RenameMode mode = RenameMode::ByDateTime;
  bool recursive = false;
  std::optional<std::vector<std::string>> selected_paths;
};

struct RenameOperation {
  std::string old_path;
  std::string new_path;
  std::string old_name;
  std::string new_name;
  TimeRecord times;
  std::optional<std::string> time_source;  // "exif", "created", "modified", "video", "sidecar"
};

// What the planner learns about one file.
struct FileTimes {
  TimeRecord record;
  std::optional<LocalDateTime> capture;  // the reader's capture_time, else the movie time
  bool has_movie_time = false;
};

// Reads one file's times; `with_candidates` is false in ByFileName mode,
// where only the record is needed.
using FileTimesFn = std::function<FileTimes(const std::string& path, bool with_candidates)>;

// The files of a folder in listing order; with `recursive`, a sub-folder's
// files are inserted where the sub-folder is listed. Links to files count as
// files; links to folders are not entered (they could loop).
std::vector<std::string> list_files(const std::string& folder_path, bool recursive);

struct PlanOptions {
  bool include_raw_files = false;   // RAW photos and heif, hif, avif are media too
  bool keep_companions = false;     // companions follow their main file
  bool read_sidecar_times = false;  // a file without a capture time takes its export sidecar's
};

// The plan for a folder. Only media files, only selected ones when a
// selection is given, one name per run through "(n)" numbering. A main
// file's companions get operations right after its own, with the same new
// stem and numbering; they are never planned on their own.
std::vector<RenameOperation> plan_renames(const RenameParams& params, const FileTimesFn& read_times,
                                          const PlanOptions& options = {});

// plan_renames with the capture-time reader the settings select.
std::vector<RenameOperation> preview_rename(const RenameParams& params, const AppConfig& config,
                                            std::stop_token stop = {});

struct RenameMove {
  std::string old_path;
  std::string new_path;
  std::optional<std::string> new_name;  // as the user gave it; checked to be one file name
};

// Runs a rename batch through the batch journal (core/batch.hpp): checked
// first (nothing is touched when a check fails), entries whose name does not
// change dropped, swaps and chains through temporary names, never replacing
// a file. The first failure ends the batch with a text that says how many
// were done and which file failed.
std::expected<void, std::string> execute_renames(const std::vector<RenameMove>& moves);

// The check execute_renames runs first, on its own: the problems by move index.
Preflight preflight_renames(const std::vector<RenameMove>& moves);

}  // namespace tidelark::core
