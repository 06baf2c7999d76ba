#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tidelark::platform {

// Sends one file or folder to the user's trash, from where it can be
// restored. A file that cannot be trashed is left in place and the trash
// facility's own description of the fault comes back; nothing is ever
// deleted outright.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace tidelark::platform
