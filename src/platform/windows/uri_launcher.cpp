/*
 * Opens a URI or a file with whatever program the system has registered for it. The URI launcher
 * only screens and widens its text; the shared shell call does the rest.
 */
#include "platform/uri_launcher.hpp"

#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/shell_execute.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {

namespace windows {

std::expected<void, std::string> shell_execute(const std::wstring& file, const std::wstring& parameters) {
  // Some handlers are COM objects; this thread may have set COM up already.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the call finish its work before it returns, as COM may be shut down right after.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ShellExecuteExW(&info);
  // Read before CoUninitialize, which may overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!ok) return std::unexpected(error_text(error));
  return {};
}

}  // namespace windows

std::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
  // The shell takes a NUL-terminated string and would open only the part before the NUL.
  if (uri.find('\0') != std::string::npos) return std::unexpected(windows::error_text(ERROR_INVALID_PARAMETER));
  return windows::shell_execute(windows::widen(uri));
}

}  // namespace tidelark::platform
