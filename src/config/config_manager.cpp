#include "config/config_manager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "platform/whole_file.hpp"

namespace tidelark {
namespace {

// Settings are a few KiB; anything this big is not ours and gives the defaults.
constexpr std::uint64_t kConfigFileLimit = std::uint64_t{16} * 1024 * 1024;

}  // namespace

std::unique_ptr<ConfigManager> ConfigManager::create() {
  auto dir = platform::settings_dir();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return std::make_unique<ConfigManager>(dir / "config.json");
}

ConfigManager::ConfigManager(std::filesystem::path file) : file_(std::move(file)) {
  // A folder, FIFO or device in its place, or a huge file, gives the
  // defaults too; nothing here throws or waits.
  if (auto text = platform::read_whole_file(file_, kConfigFileLimit)) {
    if (auto parsed = parse_config_text(*text)) current_ = std::move(*parsed);
  }
}

AppConfig ConfigManager::copy() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::expected<void, std::string> ConfigManager::save(const AppConfig& config) {
  // A settings file the user made read-only stays as it is, even though the
  // rename below could replace it.
  if (access(file_.c_str(), F_OK) == 0 && access(file_.c_str(), W_OK) != 0) {
    return std::unexpected(platform::last_os_error_text());
  }
  auto written = replace_file_atomically(file_, to_file_text(config));
  if (!written) return written;
  std::lock_guard lock(mutex_);
  current_ = config;
  return {};
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view content) {
  std::string temp = file.string() + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(platform::last_os_error_text());
  auto fail = [&](int error) -> std::expected<void, std::string> {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return std::unexpected(platform::os_error_text(error));
  };
  // mkstemp makes the file 0600; settings are not secret, keep the usual mode.
  fchmod(fd, 0644);
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    fd = -1;
    return fail(errno);
  }
  fd = -1;
  if (rename(temp.c_str(), file.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace tidelark
