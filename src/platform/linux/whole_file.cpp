#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/batch_files.hpp"
#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"

namespace tidelark::platform {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  return file->read_all(limit);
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

std::expected<void, std::string> writable_or_absent(const std::filesystem::path& path) {
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return {};
}

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& target,
                                                          std::filesystem::perms mode) {
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX.part")).string();
  int fd = mkostemps(temp.data(), 5, O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  // The staged file owns the descriptor and the name from here on, so a
  // failure below removes the file again.
  StagedFile staged(target, std::move(temp), fd);
  // mkostemps makes the file 0600, whatever the umask says.
  const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
  if (bits != 0600 && fchmod(fd, bits) != 0) return std::unexpected(last_os_error_text());
  return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)) {
  // A moved-from string has no guaranteed content; left filled, it would make the old object's
  // destructor delete the file.
  other.temp_.clear();
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

std::expected<void, std::string> StagedFile::write(std::string_view data) {
  if (fd_ < 0) return std::unexpected(os_error_text(EBADF));
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::expected<void, std::string> StagedFile::commit(Durability durability) {
  const bool durable = durability == Durability::Durable;
  if (fd_ < 0) return std::unexpected(os_error_text(EBADF));
  if (durable && fsync(fd_) != 0) return std::unexpected(last_os_error_text());
  int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return std::unexpected(last_os_error_text());
  // rename() replaces whatever has the target name, a link included.
  if (rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(last_os_error_text());
  temp_.clear();
  // The new name survives a power cut only once the folder is on disk too;
  // the file itself is whole either way.
  if (durable) static_cast<void>(sync_folder(target_.parent_path()).has_value());
  return {};
}

}  // namespace tidelark::platform
