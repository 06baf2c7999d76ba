#pragma once

// Handing folders, files and addresses to the user's desktop. Every target
// travels as one argument or URI; no text is ever read by a shell.

#include <expected>
#include <string>
#include <string_view>

namespace tidelark::platform {

// Empty on success, else the text shown to the user.
using LaunchResult = std::expected<void, std::string>;

// Shows the folder in the file manager; the file manager decides what to show
// for a folder that does not exist.
LaunchResult show_folder(std::string_view path);

// Shows the folder that holds `path` with that item selected (or, where the
// file manager cannot select, just the folder).
LaunchResult show_item(std::string_view path);

// Opens the file with its default application.
LaunchResult open_path(std::string_view path);

// Opens the address with the default handler of its scheme.
LaunchResult open_uri(std::string_view uri);

}  // namespace tidelark::platform
