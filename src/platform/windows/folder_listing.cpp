#include "platform/folder_listing.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

// Every entry of `folder` as the system lists it; false when it cannot be read.
template <class Visit>
bool each_entry(const std::wstring& folder, Visit visit) {
  std::wstring pattern = folder;
  if (!pattern.ends_with(L'\\') && !pattern.ends_with(L'/')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(windows::system_path(pattern).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // An empty drive root lists nothing at all, not even "." and "..".
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    visit(found);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool is_folder(const std::wstring& path, const WIN32_FIND_DATAW& entry) {
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // A link or junction counts when it leads to a folder.
  HANDLE target = CreateFileW(windows::system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  CloseHandle(target);
  return true;
}

}  // namespace

std::vector<SubFolder> list_subfolders(std::string_view parent) {
  std::vector<SubFolder> folders;
  if (parent.empty() || parent.find('\0') != std::string_view::npos) return folders;
  const std::wstring folder = windows::widen(parent);
  std::string prefix(parent);
  if (!prefix.ends_with('\\') && !prefix.ends_with('/')) prefix += '\\';
  std::wstring wide_prefix = folder;
  if (!wide_prefix.ends_with(L'\\') && !wide_prefix.ends_with(L'/')) wide_prefix += L'\\';
  each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
    std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") return;
    if (!is_folder(wide_prefix + entry.cFileName, entry)) return;
    std::string text = windows::narrow(name);
    folders.push_back({text, prefix + text});
  });
  return folders;
}

bool folder_readable(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  return each_entry(windows::widen(path), [](const WIN32_FIND_DATAW&) {});
}

}  // namespace tidelark::platform
