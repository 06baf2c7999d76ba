#include "platform/read_only_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/statx_status.hpp"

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
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::size_t{0};
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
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

}  // namespace tidelark::platform
