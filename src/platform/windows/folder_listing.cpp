/*
 * Lists folders through the Win32 find functions. each_entry walks the raw entries and calls a
 * visitor for each; list_subfolders and list_folder pass visitors that drop the dot entries and
 * sort out links, while folder_readable keeps just its result. kind_of says what an entry leads to
 * and is_link whether it is itself a link, so a link to a folder can be reported as both.
 */
#include "platform/folder_listing.hpp"

#include "platform/windows/file_status.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

// Every entry of `folder` as the system lists it, "." and ".." included;
// false when it cannot be read. The \\?\ form lists past MAX_PATH, where the
// C runtime's own listing finds nothing.
template <class Visit>
bool each_entry(const std::filesystem::path& folder, Visit visit) {
  std::wstring pattern = folder.native();
  // A second separator is avoided: "C:\" becomes "C:\*" and "C:\a" becomes "C:\a\*".
  if (!pattern.ends_with(L'\\') && !pattern.ends_with(L'/')) pattern += L'\\';
  pattern = windows::extended_path(pattern + L'*');
  if (pattern.empty()) return false;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  // An empty drive root lists nothing at all, not even "." and "..".
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  // FindFirstFileExW has already filled `found` with the first entry, so the visit comes before
  // the next fetch.
  do {
    visit(found);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool dot_entry(const WIN32_FIND_DATAW& entry) {
  const std::wstring_view name = entry.cFileName;
  return name == L"." || name == L"..";
}

// dwReserved0 holds a reparse tag only when the attribute is set, hence the order of the tests.
// Reparse points with other tags do not count as links.
bool is_link(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK || entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// An ordinary entry is judged from the listing alone; only a reparse point costs an extra open.
// One whose target cannot be opened, such as a dangling link, becomes Other.
EntryKind kind_of(const std::filesystem::path& path, const WIN32_FIND_DATAW& entry) {
  DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // What a link or junction leads to, if anything.
    windows::Handle target(windows::open_for_status(path, false));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.valid() || !GetFileInformationByHandle(target.get(), &info)) return EntryKind::Other;
    attributes = info.dwFileAttributes;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

bool valid_text(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

}  // namespace

std::vector<SubFolder> list_subfolders(std::string_view parent) {
  std::vector<SubFolder> folders;
  if (!valid_text(parent)) return folders;
  const std::filesystem::path folder = windows::widen(parent);
  // Child paths keep the parent's own spelling: "D:/pics" with child "2023" gives "D:/pics\2023".
  std::string prefix(parent);
  if (!prefix.ends_with('\\') && !prefix.ends_with('/')) prefix += '\\';
  each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (dot_entry(entry)) return;
    // Links to folders carry the directory attribute themselves, so this drops plain files before
    // kind_of has to open anything.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    if (kind_of(folder / entry.cFileName, entry) != EntryKind::Folder) return;
    std::string text = windows::narrow(entry.cFileName);
    folders.push_back({text, prefix + text});
  });
  // An unreadable parent also gives an empty list; folder_readable tells the two apart.
  return folders;
}

bool folder_readable(std::string_view path) {
  return valid_text(path) && each_entry(windows::widen(path), [](const WIN32_FIND_DATAW&) {});
}

std::vector<FolderItem> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderItem> items;
  if (folder.empty()) return items;
  each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (dot_entry(entry)) return;
    std::filesystem::path name = entry.cFileName;
    const EntryKind kind = kind_of(folder / name, entry);
    // The kind is worked out first because it needs `name`, which is moved from here.
    items.push_back({std::move(name), kind, is_link(entry)});
  });
  return items;
}

}  // namespace tidelark::platform
