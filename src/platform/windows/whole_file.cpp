/*
 * Reads and writes whole files, and stages new content in a temporary file beside its target until
 * a commit renames it into place. A staged file is created, written any number of times, then
 * committed. Its state is the open descriptor, -1 once given up, and the temporary name, empty
 * once there is nothing left to delete. The destructor cleans up by these two, so dropping an
 * uncommitted file leaves the target as it was.
 */
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <utility>

#include "platform/batch_files.hpp"
#include "platform/read_only_file.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  return file->read_all(limit);
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data) {
  // CREATE_ALWAYS empties an existing file at once, so a later failure leaves it cut short;
  // StagedFile keeps the old content until its commit.
  windows::Handle file(CreateFileW(windows::system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(windows::last_error_text());
  if (DWORD e = windows::write_all(file.get(), data)) return std::unexpected(windows::error_text(e));
  // Released first so the destructor doesn't close it again, and closed here so that a failure is
  // reported.
  if (!CloseHandle(file.release())) return std::unexpected(windows::last_error_text());
  return {};
}

std::expected<void, std::string> writable_or_absent(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(windows::system_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  // On a folder the read-only bit doesn't stop files being written inside it, so only files are
  // refused.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(windows::error_text(ERROR_ACCESS_DENIED));
  }
  return {};
}

// `mode` has no Windows form: the new file takes its folder's access list,
// which for LocalAppData is the user's own.
std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& target,
                                                          std::filesystem::perms /*mode*/) {
  // A fresh name each try: the process id and a counter, made with
  // CREATE_NEW so an existing file is never taken over.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a.jpg" in process 1234 the first name is ".a.jpg.1234-0.part". It lies in the target's
    // folder so that the commit is a rename within one volume.
    const std::wstring name = L"." + target.filename().native() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L".part";
    const std::filesystem::path temp = target.parent_path() / name;
    HANDLE file = CreateFileW(windows::system_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Only a name clash is worth another try; any other error would come back each time.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return std::unexpected(windows::last_error_text());
    }
    // On success the descriptor owns the handle and _close closes both; CloseHandle is right only
    // when this fails.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      DeleteFileW(windows::system_path(temp).c_str());
      return std::unexpected(windows::error_text(ERROR_TOO_MANY_OPEN_FILES));
    }
    // The header keeps the name as narrow text: UTF-8 here.
    return StagedFile(target, windows::narrow(temp.native()), fd);
  }
  return std::unexpected(windows::error_text(ERROR_FILE_EXISTS));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)) {
  // A moved-from string may keep its text; left there, the old object's destructor would delete
  // the new owner's file.
  other.temp_.clear();
}

StagedFile::~StagedFile() {
  // Closed before deleting: the file was opened without sharing, so it can't be deleted while
  // open.
  if (fd_ >= 0) _close(fd_);
  if (!temp_.empty()) DeleteFileW(windows::system_path(windows::widen(temp_)).c_str());
}

std::expected<void, std::string> StagedFile::write(std::string_view data) {
  if (fd_ < 0) return std::unexpected(windows::error_text(ERROR_INVALID_HANDLE));
  // A failure can leave part of the data in the temporary file, and commit doesn't check for that:
  // drop the object instead of committing it.
  if (DWORD e = windows::write_all(windows::handle_of(fd_), data)) return std::unexpected(windows::error_text(e));
  return {};
}

std::expected<void, std::string> StagedFile::commit(Durability durability) {
  const bool durable = durability == Durability::Durable;
  if (fd_ < 0) return std::unexpected(windows::error_text(ERROR_INVALID_HANDLE));
  // The data goes to disk before the rename, so the target name never stands for content still
  // unwritten.
  if (durable && !FlushFileBuffers(windows::handle_of(fd_))) return std::unexpected(windows::last_error_text());
  // Given up before closing, so the destructor won't close it twice even if _close fails.
  int fd = std::exchange(fd_, -1);
  if (_close(fd) != 0) return std::unexpected(windows::error_text(ERROR_WRITE_FAULT));
  // Replaces whatever has the target name (a link included, not its target);
  // write-through: the new name is on disk when the call returns.
  const std::wstring temp = windows::system_path(windows::widen(temp_));
  if (!MoveFileExW(temp.c_str(), windows::system_path(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
    return std::unexpected(windows::last_error_text());
  }
  // Cleared only after the rename; on the failures above the destructor still deletes the
  // temporary file.
  temp_.clear();
  return {};
}

}  // namespace tidelark::platform
