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
  std::wstring text = path.native();
  if (text.size() < MAX_PATH || !path.is_absolute() || text.starts_with(LR"(\\?\)")) return text;
  std::wstring full = std::filesystem::path(text).make_preferred().native();
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length > 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = message.empty() ? "Unknown error" : narrow(message);
  return text + " (os error " + std::to_string(code) + ")";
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
