#include "platform/file_ops.hpp"

#include <string>

#include "platform/fault_injection.hpp"
#include "platform/windows/file_status.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;
using windows::system_path;

FileResult failure(DWORD code) { return std::unexpected(windows::error_text(code)); }

// Runs a system call (TRUE on success) unless a test has armed a failure
// for it; 0 or the Windows error code.
template <class SystemCall>
DWORD call_checked(fault::Call call, SystemCall system_call) {
  if (int injected = fault::take(call)) return static_cast<DWORD>(injected);
  if (system_call()) return 0;
  return GetLastError();
}

// Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced;
// without MOVEFILE_COPY_ALLOWED a move never turns into a copy.
DWORD move_once(const fs::path& from, const fs::path& to) {
  return call_checked(fault::Call::Rename,
                      [&] { return MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0); });
}

bool exists_error(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

std::optional<FileStatus> status_no_follow(const fs::path& path) {
  windows::Handle file(windows::open_for_status(path, true));
  if (!file.valid()) return std::nullopt;
  return windows::handle_status(file.get());
}

bool same_file(const FileStatus& a, const FileStatus& b) { return a.device == b.device && a.inode == b.inode; }

// The target exists. It may be the source under another spelling of its
// name (a case-only change), which is a rename we must allow.
FileResult rename_onto_existing(const fs::path& from, const fs::path& to) {
  auto a = status_no_follow(from);
  auto b = status_no_follow(to);
  if (!a || !b || !same_file(*a, *b)) return failure(ERROR_ALREADY_EXISTS);
  if (from == to) return {};
  fs::path from_parent = from.parent_path().empty() ? fs::path(".") : from.parent_path();
  fs::path to_parent = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  auto from_dir = status_no_follow(from_parent);
  auto to_dir = status_no_follow(to_parent);
  if (!from_dir || !to_dir || !same_file(*from_dir, *to_dir)) return failure(ERROR_ALREADY_EXISTS);
  const std::wstring from_name = from.filename().native();
  const std::wstring to_name = to.filename().native();
  if (from_name == to_name) return {};
  // Hard links side by side: the exact new spelling is an entry of its own.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(system_path(to).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    if (to_name == found.cFileName) return failure(ERROR_ALREADY_EXISTS);
  }
  // One entry, two spellings: step aside to a free name, then take the new one.
  fs::path aside = to_parent / (from_name + L".tmp_case_" + std::to_wstring(GetCurrentProcessId()));
  if (DWORD e = move_once(from, aside)) return failure(e);
  if (DWORD e = move_once(aside, to)) {
    move_once(aside, from);
    return failure(e);
  }
  return {};
}

// Two spellings of one name in one folder, differing only in letter case.
bool case_only_change(const fs::path& from, const fs::path& to) {
  if (from.parent_path() != to.parent_path()) return false;
  const std::wstring a = from.filename().native();
  const std::wstring b = to.filename().native();
  if (a == b || a.size() != b.size()) return false;
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

// MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses a taken name on
// every file system, so no name is ever reserved.
FileResult rename_no_replace(const fs::path& from, const fs::path& to, const ReservationNotice& /*reserving*/) {
  // NTFS takes a case-only change in one move; Wine answers success and
  // keeps the old spelling. The way through a free name works on both.
  if (case_only_change(from, to) && entry_exists(to)) return rename_onto_existing(from, to);
  DWORD code = move_once(from, to);
  if (code == 0) return {};
  if (exists_error(code)) return rename_onto_existing(from, to);
  return failure(code);
}

FileResult make_directories(const fs::path& dir) {
  if (dir.empty()) return {};
  auto make_one = [&] {
    return call_checked(fault::Call::Mkdir, [&] { return CreateDirectoryW(system_path(dir).c_str(), nullptr); });
  };
  DWORD code = make_one();
  if (code == 0) return {};
  if (code == ERROR_PATH_NOT_FOUND) {
    fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (auto made = platform::make_directories(parent); !made) return made;
      code = make_one();
      if (code == 0) return {};
    }
  }
  const DWORD attributes = GetFileAttributesW(system_path(dir).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A link to a folder counts once it leads to one.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || target_exists(dir)) return {};
  }
  return failure(code);
}

bool entry_exists(const fs::path& path) {
  return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool target_exists(const fs::path& path) {
  windows::Handle file(windows::open_for_status(path, false));
  return file.valid();
}

std::expected<PathKind, std::string> path_kind(const fs::path& path) {
  if (path.empty()) return PathKind::Nothing;
  windows::Handle file(windows::open_for_status(path, false));
  if (file.valid()) {
    // A device (NUL, CON, a pipe) has no file information to ask for.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return PathKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::unexpected(windows::last_error_text());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
  }
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:  // a part of the path is a file
      return PathKind::Nothing;
    default:
      break;
  }
  // Some entries cannot be opened even for their attributes (one in use by
  // the system, one whose own rights refuse it) but are listed in their
  // folder; a link among them cannot be followed from here.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
  }
  return std::unexpected(windows::error_text(code));
}

}  // namespace tidelark::platform
