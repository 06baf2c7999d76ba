/*
 * Reads at most the given number of bytes from the start or the tail of a regular file; a symbolic
 * link as the last path component is refused.
 */
#include "platform/file_range.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/unique_fd.hpp"

namespace tidelark::platform {

std::optional<std::string> read_file_end(const std::filesystem::path& path, FileEnd end, std::size_t length) {
  // Never blocks on a FIFO that carries the name; only regular files are read.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  // With length 4, the tail of a 10-byte file starts at 6; a file no longer than length starts at
  // 0.
  const off_t start = end == FileEnd::Tail && size > static_cast<off_t>(length) ? size - static_cast<off_t>(length) : 0;
  std::string out(std::min<std::size_t>(length, static_cast<std::size_t>(std::max<off_t>(size, 0))), '\0');
  const ssize_t n = ::pread(fd.get(), out.data(), out.size(), start);
  if (n < 0) return std::nullopt;
  // The file may have shrunk since its size was taken, so the unfilled zero bytes are cut off.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace tidelark::platform
