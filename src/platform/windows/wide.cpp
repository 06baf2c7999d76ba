#include "platform/windows/wide.hpp"

#include <io.h>

#include <algorithm>
#include <climits>

namespace tidelark::platform::windows {

// The lengths go with every data() below; nothing relies on a terminator.
// NOLINTBEGIN(bugprone-suspicious-stringview-data-usage)
std::wstring widen(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

// NOLINTEND(bugprone-suspicious-stringview-data-usage)

std::wstring system_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // CreateDirectoryW stops 12 characters short of MAX_PATH; a short
  // relative path may be long once the system puts the working folder
  // before it.
  if ((text.size() < MAX_PATH - 12 && path.is_absolute()) || text.starts_with(LR"(\\?\)")) return text;
  std::wstring extended = extended_path(path);
  return extended.empty() ? text : extended;
}

std::wstring extended_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.empty() || text.find(L'\0') != std::wstring::npos) return {};
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
  // The system's own rule for a full path: "/" to "\", "." and ".." taken
  // out, relative paths against the working folder.
  std::wstring full(std::max<std::size_t>(text.size() + 1, MAX_PATH), L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::string last_error_text() { return error_text(GetLastError()); }

HANDLE handle_of(int descriptor) {
  // The C runtime hands the handle back as an integer; that is its API.
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));  // NOLINT(performance-no-int-to-ptr)
}

DWORD write_all(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), want, &written, nullptr)) return GetLastError();
    data.remove_prefix(written);
  }
  return 0;
}

}  // namespace tidelark::platform::windows
