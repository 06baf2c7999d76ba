/*
 * Opens a file for reading and keeps it as a C runtime descriptor together with the status taken
 * at opening. Both open functions check the system handle first and then pass it through adopt,
 * after which the descriptor owns it. Reads go back to the system handle and carry their own
 * offset, so no seek comes before them. The object can be moved but has one owner at a time; a
 * descriptor of -1 marks one that has been moved from or released.
 */
#include "platform/read_only_file.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <utility>

#include "platform/windows/file_status.hpp"
#include "platform/windows/wide.hpp"

// The object keeps a C runtime descriptor (the int of the shared header); the
// system handle behind it does the work.

namespace tidelark::platform {
namespace {

// Sharing read, write and delete lets other programs go on changing, renaming or deleting the file
// while it is open here.
HANDLE open_read(const std::filesystem::path& path, DWORD flags) {
  return CreateFileW(windows::system_path(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Hands the handle to the C runtime; -1 (and the handle closed) on failure.
int adopt(windows::Handle handle) {
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDONLY | _O_BINARY);
  // The descriptor now owns the handle and _close will close both, so the wrapper must let go or
  // it would be closed twice.
  if (descriptor >= 0) handle.release();
  return descriptor;
}

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  // Without backup semantics a folder cannot be opened, so it fails here with no check of its own.
  windows::Handle file(open_read(path, 0));
  if (!file.valid()) return std::nullopt;
  auto status = windows::handle_status(file.get());
  if (!status) return std::nullopt;
  int descriptor = adopt(std::move(file));
  if (descriptor < 0) return std::nullopt;
  return ReadOnlyFile(descriptor, *status);
}

std::expected<ReadOnlyFile, std::string> ReadOnlyFile::open_regular(const std::filesystem::path& path, LastLink links) {
  // Backup semantics let a folder open, so it is refused by name below.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  // The link itself is opened, so the check below can see it; otherwise the system would follow it
  // and show the target's attributes. This concerns the last name only: links in the folders
  // before it are still followed.
  if (links == LastLink::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  windows::Handle file(open_read(path, flags));
  if (!file.valid()) return std::unexpected(windows::last_error_text());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // Attributes come from the open handle, not the path, so they describe the very file that will
  // be read even if the name is changed meanwhile.
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return std::unexpected(windows::last_error_text());
  }
  if (links == LastLink::Refuse && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::unexpected(windows::error_text(ERROR_STOPPED_ON_SYMLINK));
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(windows::error_text(ERROR_DIRECTORY));
  }
  auto status = windows::handle_status(file.get());
  if (!status) return std::unexpected(windows::last_error_text());
  if (!status->regular_file) return std::unexpected(std::string("not a regular file"));
  int descriptor = adopt(std::move(file));
  // _open_osfhandle reports through errno, not GetLastError, so a fixed code is given.
  if (descriptor < 0) return std::unexpected(windows::error_text(ERROR_TOO_MANY_OPEN_FILES));
  return ReadOnlyFile(descriptor, *status);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), status_(other.status_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    close_descriptor(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    status_ = other.status_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close_descriptor(descriptor_); }

// Reads until `length` bytes are in or the file ends, so a short count means the end was reached.
// An error gives nullopt even when earlier pieces arrived, and `buffer` may then be partly filled.
std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::size_t{0};
  HANDLE file = windows::handle_of(descriptor_);
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1U << 30));
    DWORD got = 0;
    if (!ReadFile(file, out + done, want, &got, &where)) {
      // A read with an explicit offset at the end of the file fails with this code instead of
      // returning zero bytes, so it is a normal end.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::expected<std::string, std::string> ReadOnlyFile::read_all(std::uint64_t limit) const {
  // Refuses by the size recorded at opening, before anything is reserved or read.
  if (status_.size > limit) return std::unexpected(windows::error_text(ERROR_FILE_TOO_LARGE));
  std::string data;
  data.reserve(static_cast<std::size_t>(status_.size));
  char buffer[1 << 16];
  for (;;) {
    auto got = read_at(data.size(), buffer, sizeof buffer);
    if (!got) return std::unexpected(windows::last_error_text());
    // The recorded size does not end the loop; only an empty read does, so data appended since
    // opening is included.
    if (*got == 0) return data;
    // Tested again because the file may have grown: with a limit of 100000, 65536 bytes held and
    // 40000 more read make 105536, which is refused.
    if (data.size() + *got > limit) return std::unexpected(windows::error_text(ERROR_FILE_TOO_LARGE));
    data.append(buffer, *got);
  }
}

// Ownership passes to the stream, whose fclose also closes the descriptor. The object is left
// empty, even when this fails.
std::FILE* ReadOnlyFile::release_as_stream() {
  int descriptor = release_descriptor();
  if (descriptor < 0) return nullptr;
  std::FILE* stream = _fdopen(descriptor, "rb");
  // The object has already given the descriptor up, so nobody else would close it.
  if (stream == nullptr) _close(descriptor);
  return stream;
}

int ReadOnlyFile::release_descriptor() { return std::exchange(descriptor_, -1); }

void close_descriptor(int descriptor) {
  if (descriptor >= 0) _close(descriptor);
}

std::string ReadOnlyFile::name_of_open_file() const {
  // The system's own (\\?\) name of the open file. Unlike Linux's
  // /proc/self/fd it is a name, not the open file: a swap of the name in
  // between is not ruled out. Only the thumbnail libraries need it, and the
  // Windows form makes thumbnails through WIC instead.
  HANDLE file = windows::handle_of(descriptor_);
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  // On success the length leaves out the final NUL; when the buffer is too small it is the size
  // needed, NUL included. A result of 300 against 260 characters therefore brings a second call
  // with 301.
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  }
  // A failed call (0) or a name that still does not fit gives an empty string.
  name.resize(length < name.size() ? length : 0);
  return windows::narrow(name);
}

}  // namespace tidelark::platform
