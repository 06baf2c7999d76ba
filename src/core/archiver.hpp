#pragma once

// Archive planning (preview_archive) and execution (execute_archive).

#include <expected>
#include <string>
#include <vector>

#include "core/batch.hpp"

namespace tidelark::core {

enum class ArchiveMode { ByYear, ByYearMonth, MergeSubfolders };

struct ArchiveOperation {
  std::string old_path;
  std::string new_path;
  std::string target_folder;  // the dated folder, or the sub-folder a merged file comes from
};

// ByYear/ByYearMonth: files of the folder whose names start "YYYY-MM-" go to
// "YYYY" or "YYYYMM". MergeSubfolders: files one level down come up into the
// folder. Targets handed out twice get "_1", "_2", ... Listing order, no sort.
std::vector<ArchiveOperation> plan_archive(const std::string& folder_path, ArchiveMode mode);

// Runs the moves as one journaled batch: checked first, then every target
// folder is made, then the files move, never replacing one. The first
// failure ends the batch; nothing is undone by itself.
std::expected<void, std::string> execute_archive(const std::vector<ArchiveOperation>& operations);

// The check execute_archive runs first, on its own: the problems by operation index.
Preflight preflight_archive(const std::vector<ArchiveOperation>& operations);

}  // namespace tidelark::core
