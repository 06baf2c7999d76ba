#include "platform/batch_files.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/windows/file_status.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;
using windows::Handle;
using windows::system_path;

FileResult failure(DWORD code) { return std::unexpected(windows::error_text(code)); }

// Runs a system call (TRUE on success) unless a test has armed a failure
// for it, before the call or after it as a lost answer; 0 or the code.
template <class SystemCall>
DWORD call_checked(fault::Call call, SystemCall system_call) {
  bool after = false;
  if (int injected = fault::take(call, &after)) {
    if (after) static_cast<void>(system_call());
    return static_cast<DWORD>(injected);
  }
  return system_call() ? 0 : GetLastError();
}

// What the copy's progress calls have seen: once called, the target is
// made, so a failure after it leaves a part of the copy that is ours. With
// `stop` (a test's fault), the copy stops after its first part, as one cut
// off mid-way would.
struct CopyWatch {
  bool target_made = false;
  bool stop = false;
};

DWORD CALLBACK watch_copy(LARGE_INTEGER /*total*/, LARGE_INTEGER transferred, LARGE_INTEGER /*stream_total*/,
                          LARGE_INTEGER /*stream_transferred*/, DWORD /*stream*/, DWORD /*reason*/, HANDLE /*source*/,
                          HANDLE /*target*/, LPVOID data) {
  auto* watch = static_cast<CopyWatch*>(data);
  watch->target_made = true;
  return watch->stop && transferred.QuadPart > 0 ? PROGRESS_STOP : PROGRESS_CONTINUE;
}

// The lock is one byte far past any real end of file: Windows locks are
// mandatory, and a lock on the data would keep readers of the journal out.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool lock_exclusive(HANDLE file) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

// Reads up to `size` bytes at `offset`; the count, or -1 on an error.
long long read_at(HANDLE file, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset + got);
    where.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1U << 30));
    if (!ReadFile(file, buffer + got, want, &n, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  return static_cast<long long>(got);
}

HANDLE open_data(const fs::path& path) {
  // Links are refused as on Linux (O_NOFOLLOW): a reparse point opens as itself.
  return CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

std::optional<bool> compare_handles(HANDLE a, HANDLE b, bool prefix_only) {
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> left(kChunk);
  std::vector<char> right(kChunk);
  for (std::uint64_t offset = 0;; offset += kChunk) {
    long long n = read_at(a, offset, left.data(), kChunk);
    long long m = read_at(b, offset, right.data(), kChunk);
    if (n < 0 || m < 0) return std::nullopt;
    if (prefix_only && n < m) m = n;
    if (n != m || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
    if (n < static_cast<long long>(kChunk)) return true;
  }
}

std::optional<bool> compare_paths(const fs::path& a, const fs::path& b, bool prefix_only) {
  Handle left(open_data(a));
  Handle right(open_data(b));
  if (!left.valid() || !right.valid()) return std::nullopt;
  return compare_handles(left.get(), right.get(), prefix_only);
}

bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
  Handle file(windows::open_for_status(path, true));
  if (!file.valid()) return std::nullopt;
  auto status = windows::handle_status(file.get());
  if (!status) return std::nullopt;
  return FileIdentity{status->device, status->inode, status->size};
}

std::optional<std::uint64_t> folder_device(const fs::path& folder) {
  fs::path at = folder.empty() ? fs::path(".") : folder;
  for (;;) {
    Handle file(windows::open_for_status(at, false));
    if (file.valid()) {
      if (auto status = windows::handle_status(file.get())) return status->device;
    }
    if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
    at = at.parent_path();
  }
}

FileResult sync_folder(const fs::path& folder) {
  // A folder's entries are flushed through a handle to the folder opened
  // for writing (NTFS); renames made with MOVEFILE_WRITE_THROUGH need none.
  Handle dir(CreateFileW(system_path(folder.empty() ? fs::path(".") : folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) return failure(GetLastError());
  if (DWORD code = call_checked(fault::Call::Fsync, [&] { return FlushFileBuffers(dir.get()); })) return failure(code);
  return {};
}

FileResult make_own_folder(const fs::path& folder) {
  if (folder.empty() || CreateDirectoryW(system_path(folder).c_str(), nullptr)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_PATH_NOT_FOUND && folder.parent_path() != folder) {
    if (auto made = make_own_folder(folder.parent_path()); !made) return made;
    if (CreateDirectoryW(system_path(folder).c_str(), nullptr)) return {};
    code = GetLastError();
  }
  const DWORD attributes = GetFileAttributesW(system_path(folder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return failure(code);
}

FileResult rename_own_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure(GetLastError());
  }
  return {};
}

FileResult remove_file(const fs::path& path) {
  if (DWORD code = call_checked(fault::Call::Remove, [&] { return DeleteFileW(system_path(path).c_str()); })) {
    return failure(code);
  }
  return {};
}

FileResult remove_empty_reservation(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) return failure(GetLastError());
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      data.nFileSizeHigh != 0 || data.nFileSizeLow != 0) {
    return failure(ERROR_DIR_NOT_EMPTY);
  }
  return remove_file(path);
}

// Journals live in the user's own profile, which no other user can write.
bool owned_by_me(const fs::path& path) {
  return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) _close(fd_);
}

std::expected<LockedFile, std::string> LockedFile::create(const fs::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
  Handle file(CreateFileW(system_path(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(windows::last_error_text());
  if (!lock_exclusive(file.get())) return std::unexpected(windows::last_error_text());
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDWR | _O_APPEND | _O_BINARY);
  if (fd < 0) return std::unexpected(windows::error_text(ERROR_TOO_MANY_OPEN_FILES));
  file.release();
  return LockedFile(fd);
}

std::optional<LockedFile> LockedFile::try_open(const fs::path& path) {
  Handle file(CreateFileW(system_path(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::nullopt;
  if (is_link(path) || !lock_exclusive(file.get())) return std::nullopt;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDWR | _O_APPEND | _O_BINARY);
  if (fd < 0) return std::nullopt;
  file.release();
  return LockedFile(fd);
}

FileResult LockedFile::append_synced(std::string_view data) {
  if (DWORD e = windows::write_all(windows::handle_of(fd_), data)) return failure(e);
  if (!FlushFileBuffers(windows::handle_of(fd_))) return failure(GetLastError());
  return {};
}

FileResult LockedFile::append(std::string_view data) {
  if (DWORD e = windows::write_all(windows::handle_of(fd_), data)) return failure(e);
  return {};
}

std::expected<std::string, std::string> LockedFile::read_all(std::size_t cap) const {
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    long long n = read_at(windows::handle_of(fd_), out.size(), buffer, sizeof buffer);
    if (n < 0) return std::unexpected(windows::last_error_text());
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > cap) return std::unexpected(windows::error_text(ERROR_FILE_TOO_LARGE));
  }
}

FileResult copy_checked(const fs::path& from, const fs::path& to) {
  if (is_link(from)) return failure(ERROR_STOPPED_ON_SYMLINK);
  auto fail = [&](DWORD code) {
    DeleteFileW(system_path(to).c_str());
    return failure(code);
  };
  const int injected = fault::take(fault::Call::Copy);
  CopyWatch watch{false, injected != 0};
  // Data, attributes and times; an existing `to` is never replaced.
  if (!CopyFileExW(system_path(from).c_str(), system_path(to).c_str(), watch_copy, &watch, nullptr,
                   COPY_FILE_FAIL_IF_EXISTS)) {
    const DWORD code = injected != 0 ? static_cast<DWORD>(injected) : GetLastError();
    return watch.target_made ? fail(code) : failure(code);
  }
  // A copy too small to be stopped part-way fails whole.
  if (injected != 0) return fail(static_cast<DWORD>(injected));
  // Closed before a failure removes the copy: Windows deletes no file that
  // is still open without FILE_SHARE_DELETE.
  const DWORD flushed = [&]() -> DWORD {
    Handle target(CreateFileW(system_path(to).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.valid()) return GetLastError();
    return call_checked(fault::Call::Fsync, [&] { return FlushFileBuffers(target.get()); });
  }();
  if (flushed != 0) return fail(flushed);
  auto same = compare_paths(from, to, false);
  if (!same) return fail(GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT);
  if (!*same) return fail(ERROR_FILE_CORRUPT);
  return sync_folder(to.parent_path());
}

std::optional<bool> same_bytes(const fs::path& a, const fs::path& b) { return compare_paths(a, b, false); }

std::optional<bool> is_prefix_of(const fs::path& prefix, const fs::path& whole) {
  return compare_paths(prefix, whole, true);
}

}  // namespace tidelark::platform
