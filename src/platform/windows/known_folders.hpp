#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace tidelark::platform::windows {

// SHGetKnownFolderPath of the folder, as the system reports it; nothing when
// the system has none for this user.
std::optional<std::filesystem::path> known_folder(const GUID& id);

}  // namespace tidelark::platform::windows
