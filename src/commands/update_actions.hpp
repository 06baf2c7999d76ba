#pragma once

// Bodies of the update commands: fetch the manifest, download an installer
// with its signature, verify and start it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/command.hpp"

namespace tidelark::updates {

// The largest installer downloaded or verified, the largest manifest, and
// the largest signature file (an Ed25519 signature is 64 bytes; room is
// left for an armoured form).
inline constexpr std::uint64_t kInstallerLimit = std::uint64_t{2} * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kManifestLimit = std::uint64_t{1024} * 1024;
inline constexpr std::uint64_t kSignatureLimit = std::uint64_t{64} * 1024;

// The JSON value served at `url`, unchanged. A stop request ends the
// request at once, as do those of download_update.
CommandResult check_remote_version(const std::string& url, const std::stop_token& stop = {});

// The answer for a manifest body as served: its JSON value, or
// "JSON 解析失败: " and why (not JSON, or above kManifestLimit bytes).
CommandResult manifest_answer(std::string_view body);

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
// served) into the update folder; answers the installer's full path. An
// installer above `limit` bytes is refused and nothing of it is kept, as is
// one whose download is abandoned by a stop request.
CommandResult download_update(const std::string& url, std::uint64_t limit = kInstallerLimit,
                              const std::stop_token& stop = {});

// Starts the installer at `path` with the one argument "/P" once its
// signature checks (check_installer), then calls `request_exit(0)` 200 ms
// later from a thread of its own. Answers null, or an error with nothing
// started.
CommandResult install_update(const std::filesystem::path& path, std::function<void(int)> request_exit);

}  // namespace tidelark::updates
