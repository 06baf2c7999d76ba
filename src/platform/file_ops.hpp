#pragma once

// File operations that must never replace or destroy a user's file.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace tidelark::platform {

// Error texts are os_error_text(): "File exists (os error 17)".
using FileResult = std::expected<void, std::string>;

// Told the name a no-replace rename is about to reserve, before it does: on
// file systems with neither a no-replace rename nor hard links (exFAT, FAT,
// many FUSE and network ones) the target is made as an empty file first and
// the source renamed over it. A failed notice stops the rename.
using ReservationNotice = std::function<FileResult(const std::filesystem::path& reserved)>;

// Moves `from` to `to` within one file system. Never replaces anything at
// `to`: an existing target fails with "File exists (os error 17)". Renaming a
// file onto another spelling of its own name (a case-only change on a
// case-insensitive file system) succeeds, as does a rename to the same path.
FileResult rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                             const ReservationNotice& reserving = {});

// Creates `dir` and every missing parent; an existing folder is fine, an
// existing non-folder in the way fails.
FileResult make_directories(const std::filesystem::path& dir);

// Something (file, folder, or link, even a dangling one) is at `path`.
bool entry_exists(const std::filesystem::path& path);

// `path` names something once links are followed.
bool target_exists(const std::filesystem::path& path);

// What `path` leads to once links are followed; a dangling link is Nothing.
enum class PathKind { Nothing, Folder, File, Other };

// PathKind of `path` at any depth (past MAX_PATH on Windows), or the
// system's error text when it cannot tell (access denied, a link loop).
std::expected<PathKind, std::string> path_kind(const std::filesystem::path& path);

}  // namespace tidelark::platform
