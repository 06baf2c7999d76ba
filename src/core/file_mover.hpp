#pragma once

// Moving ticked files to another folder, and sending them to the trash.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/batch.hpp"

namespace tidelark::core {

// Moves each file into `target_folder` (created with its parents when
// missing), numbering the name "_1", "_2", ... while it is taken there, as
// one journaled batch. A file already in that folder stays as it is. To
// another file system a file is copied, checked and then removed. Never
// replaces a file. Gives the new paths in input order, or the failure's text.
// A main file and its companions take one number together.
std::expected<std::vector<std::string>, std::string> move_files(const std::vector<std::string>& paths,
                                                                const std::string& target_folder,
                                                                const CompanionRule& companions = {});

// Sends each existing path to the trash as one journaled batch (so it can
// be undone); paths already gone are skipped. Gives how many were trashed
// (companions included), or the first failure's text.
std::expected<std::uint64_t, std::string> delete_files(const std::vector<std::string>& paths,
                                                       const CompanionRule& companions = {});

}  // namespace tidelark::core
