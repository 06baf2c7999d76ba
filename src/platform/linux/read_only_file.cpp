/*
 * Holds one read-only descriptor together with the status taken when it was opened. Both ways of
 * opening hand the descriptor to an object that closes it on destruction, unless a move or a
 * release has taken it away first. Reads use pread with explicit offsets, so they share no file
 * position and can come in any order.
 */
#include "platform/read_only_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/statx_status.hpp"
#include "platform/os_error.hpp"

namespace tidelark::platform {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  auto status = descriptor_status(fd);
  if (!status) {
    ::close(fd);
    return std::nullopt;
  }
  return ReadOnlyFile(fd, *status);
}

// Unlike open, this turns away everything but regular files and says why.
std::expected<ReadOnlyFile, std::string> ReadOnlyFile::open_regular(const std::filesystem::path& path, LastLink links) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == LastLink::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_os_error_text());
  // One look at the open file: on a network share each one is a round trip.
  auto status = descriptor_status(fd);
  if (!status) {
    // Closing may change errno, so the cause is saved first.
    int error = errno;
    ::close(fd);
    return std::unexpected(os_error_text(error));
  }
  struct stat info{};
  // When the status does not say regular, fstat decides; if that fails too, the zeroed info gives
  // the general message below.
  if (!status->regular_file && !(::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
    return std::unexpected(std::string("not a regular file"));
  }
  // Reads of a regular file never wait anyway; blocking mode suits the
  // libraries that may get the descriptor.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ReadOnlyFile(fd, *status);
}

// The source is left with -1, so its destructor closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), status_(other.status_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    status_ = other.status_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  // A larger offset would turn negative as off_t; it is answered like end of file.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::size_t{0};
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // One pread may return less than asked: for 10 bytes, a first read of 6 leaves 4 to fetch at
  // offset + 6. A count below length is no error, but a failure discards the earlier bytes.
  while (done < length) {
    ssize_t got = ::pread(descriptor_, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // A FIFO opened without blocking has nothing to give.
      if (errno == EAGAIN) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::expected<std::string, std::string> ReadOnlyFile::read_all(std::uint64_t limit) const {
  if (status_.size > limit) return std::unexpected(os_error_text(EFBIG));
  std::string data;
  data.reserve(static_cast<std::size_t>(status_.size));
  std::uint64_t offset = 0;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::pread(descriptor_, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    if (got == 0) return data;
    // The file may grow past its recorded size, so the limit is checked again before appending: at
    // limit 100, 20 bytes at offset 90 are refused, 10 accepted.
    if (offset + static_cast<std::uint64_t>(got) > limit) return std::unexpected(os_error_text(EFBIG));
    data.append(buffer, static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
}

std::FILE* ReadOnlyFile::release_as_stream() {
  int fd = release_descriptor();
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  // The object has already given the descriptor up, so nothing else would close it.
  if (stream == nullptr) ::close(fd);
  return stream;
}

int ReadOnlyFile::release_descriptor() { return std::exchange(descriptor_, -1); }

void close_descriptor(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

// Usable only within this process and while the descriptor stays open.
std::string ReadOnlyFile::name_of_open_file() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

}  // namespace tidelark::platform
