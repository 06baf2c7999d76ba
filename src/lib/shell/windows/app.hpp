#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tidelark::shell::windows {

// The folders (or files) named on the command line, made absolute, as UTF-8.
std::vector<std::string> folder_arguments(int argc, wchar_t** argv);

// Shows the window until it closes or an exit is requested; the exit code.
// A second start hands `folders` to the first and ends; without a WebView2
// runtime a message box says where to get it and the code is 1.
int run(HINSTANCE instance, const std::vector<std::string>& folders);

}  // namespace tidelark::shell::windows
