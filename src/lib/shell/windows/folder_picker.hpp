#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tidelark::shell::windows {

// The native folder chooser, modal to `owner`: the chosen folder or nullopt.
std::optional<std::string> pick_folder(HWND owner, const std::string& title, const std::string& start_folder);

}  // namespace tidelark::shell::windows
