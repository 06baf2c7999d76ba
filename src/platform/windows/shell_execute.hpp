#pragma once

#include <expected>
#include <string>

namespace tidelark::platform::windows {

// ShellExecuteExW of `file` with `parameters` (the default verb), no error
// dialog; the system's error text when nothing could be started.
std::expected<void, std::string> shell_execute(const std::wstring& file, const std::wstring& parameters = {});

}  // namespace tidelark::platform::windows
