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
// folder. A target handed out before, or whose stem a file already in the
// target folder has (it would pair up with that stranger), gets "_1", "_2",
// ...; with `rule.keep` a main file and its companions take one number
// together, right after each other. Listing order, no sort.
std::vector<ArchiveOperation> plan_archive(const std::string& folder_path, ArchiveMode mode,
                                           const CompanionRule& rule = {});

// Runs the moves as one journaled batch: checked first, then every target
// folder is made, then the files move, never replacing one. The first
// failure ends the batch; nothing is undone by itself.
std::expected<void, std::string> execute_archive(const std::vector<ArchiveOperation>& operations,
                                                 const CompanionRule& rule = {});

// The check execute_archive runs first, on its own: the problems by operation index.
Preflight preflight_archive(const std::vector<ArchiveOperation>& operations, const CompanionRule& rule = {});

}  // namespace tidelark::core
