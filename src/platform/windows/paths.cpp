#include "platform/paths.hpp"

#include <optional>
#include <string>

#include "platform/windows/known_folders.hpp"

namespace tidelark::platform {

namespace windows {

std::optional<std::filesystem::path> known_folder(const GUID& id) {
  wchar_t* text = nullptr;
  std::optional<std::filesystem::path> folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &text) == S_OK && text != nullptr && text[0] != L'\0') {
    folder = std::filesystem::path(text);
  }
  CoTaskMemFree(text);
  return folder;
}

}  // namespace windows

namespace {

// TIDELARK_LOCAL_APP_DATA, when it names an absolute folder (a drive's or a
// share's): the one way to move every file of ours at once, which the tests
// use to keep each case apart. Read on every call, as the XDG variables on
// Linux; only the user's own environment can set it.
std::optional<std::filesystem::path> local_app_data_override() {
  const DWORD size = GetEnvironmentVariableW(L"TIDELARK_LOCAL_APP_DATA", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(L"TIDELARK_LOCAL_APP_DATA", value.data(), size));
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

// LocalAppData: settings, caches and the journal all live there, so
// nothing of ours roams with a domain profile.
std::filesystem::path local_app_data() {
  if (auto folder = local_app_data_override()) return *folder;
  if (auto folder = windows::known_folder(FOLDERID_LocalAppData)) return *folder;
  return temp_dir();
}

}  // namespace

std::filesystem::path home_dir() { return windows::known_folder(FOLDERID_Profile).value_or(std::filesystem::path()); }

std::filesystem::path temp_dir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
  std::wstring text(buffer, length);
  if (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return std::filesystem::path(text);
}

std::filesystem::path settings_dir() { return local_app_data() / "com.wendmoor.tidelark"; }

std::filesystem::path cache_root() { return local_app_data() / "Tidelark"; }

// Windows has no cache folder shared in the freedesktop way; LocalAppData
// is where other programs keep theirs.
std::filesystem::path user_cache_dir() { return local_app_data(); }

std::filesystem::path thumbnail_dir() { return cache_root() / "thumbnails"; }

std::filesystem::path update_dir() { return cache_root() / "updates"; }

std::filesystem::path journal_dir() { return cache_root() / "journal"; }

}  // namespace tidelark::platform
