#pragma once

#include <string>
#include <vector>

namespace tidelark::platform::windows {

// One argument quoted so that CommandLineToArgvW and the C runtime of the
// started program read it back exactly (backslashes before quotes doubled).
std::wstring quote_argument(const std::wstring& argument);

// The program and the arguments as one command line.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args);

}  // namespace tidelark::platform::windows
