#include "platform/launcher.hpp"

#include "platform/windows/command_line.hpp"
#include "platform/windows/shell_execute.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

// Text from JSON may hold a NUL, which would cut the path short and name
// another file.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

LaunchResult refused() { return std::unexpected(windows::error_text(ERROR_INVALID_NAME)); }

// Explorer reads its own command line: the path goes as one quoted argument.
std::wstring explorer_path() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"explorer.exe";
  return std::wstring(folder, length) + L"\\explorer.exe";
}

}  // namespace

LaunchResult show_folder(std::string_view path) {
  if (has_nul(path)) return refused();
  return windows::shell_execute(explorer_path(), windows::quote_argument(windows::widen(path)));
}

LaunchResult show_item(std::string_view path) {
  if (has_nul(path)) return refused();
  return windows::shell_execute(explorer_path(), L"/select," + windows::quote_argument(windows::widen(path)));
}

LaunchResult open_path(std::string_view path) {
  if (has_nul(path)) return refused();
  return windows::shell_execute(windows::widen(path));
}

LaunchResult open_uri(std::string_view uri) {
  if (has_nul(uri)) return refused();
  return windows::shell_execute(windows::widen(uri));
}

}  // namespace tidelark::platform
