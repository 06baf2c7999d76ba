#pragma once

// Bodies of the update commands: fetch the manifest, download an installer
// with its signature, verify and start it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "commands/command.hpp"
#include "commands/update_signature.hpp"

namespace tidelark::updates {

// The JSON value served at `url`, unchanged.
CommandResult check_remote_version(const std::string& url);

// The file name an installer from `url` is saved under: the text after the
// last "/", verbatim (query part included), or "update.exe" when that is
// empty. Refused when it could name anything but a file directly inside the
// update folder: ".", "..", or a NUL or path separator once percent-decoded.
std::expected<std::string, std::string> installer_file_name(std::string_view url);

// Deletes all but the `keep` newest installers of `folder` (by modification
// time), each together with its ".sig" file. `just_written` counts as the
// newest whatever its time says. Failures are ignored.
void prune_update_folder(const std::filesystem::path& folder, std::size_t keep = 2, std::string_view just_written = {});

// Saves the installer at `url` and its detached signature "<url>.sig" (when
// served) into the update folder; answers the installer's full path.
CommandResult download_update(const std::string& url);

// Starts the installer at `path` with the one argument "/P" once its
// "<path>.sig" verifies, then calls `request_exit(0)` 200 ms later from a
// thread of its own. Answers null, or an error with nothing started.
CommandResult install_update(const std::filesystem::path& path, const SignatureVerifier& verifier,
                             std::function<void(int)> request_exit);

}  // namespace tidelark::updates
