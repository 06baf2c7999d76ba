#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace tidelark::platform {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::string data;
  struct stat info{};
  if (fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int error = errno;
      close(fd);
      return std::unexpected(os_error_text(error));
    }
  }
  close(fd);
  return data;
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error_text());
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      return std::unexpected(os_error_text(error));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  // Delayed write errors (a full disk on NFS) show up here.
  if (close(fd) != 0) return std::unexpected(last_os_error_text());
  return {};
}

}  // namespace tidelark::platform
