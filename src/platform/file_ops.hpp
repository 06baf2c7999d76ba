#pragma once

// File operations that must never replace or destroy a user's file.

#include <expected>
#include <filesystem>
#include <string>

namespace tidelark::platform {

// Error texts are os_error_text(): "File exists (os error 17)".
using FileResult = std::expected<void, std::string>;

// Moves `from` to `to` within one file system. Never replaces anything at
// `to`: an existing target fails with "File exists (os error 17)". Renaming a
// file onto another spelling of its own name (a case-only change on a
// case-insensitive file system) succeeds, as does a rename to the same path.
FileResult rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `dir` and every missing parent; an existing folder is fine, an
// existing non-folder in the way fails.
FileResult make_directories(const std::filesystem::path& dir);

// Something (file, folder, or link, even a dangling one) is at `path`.
bool entry_exists(const std::filesystem::path& path);

// `path` names something once links are followed.
bool target_exists(const std::filesystem::path& path);

}  // namespace tidelark::platform
