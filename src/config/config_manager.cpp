#include "config/config_manager.hpp"

#include <system_error>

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
  if (auto writable = platform::writable_or_absent(file_); !writable) return writable;
  // Written beside the file and renamed into place: a crash leaves either
  // the old settings or the new ones. Settings are not secret, so the file
  // keeps the usual mode.
  using std::filesystem::perms;
  auto staged = platform::StagedFile::create(
      file_, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->write(to_file_text(config)); !written) return written;
  if (auto committed = staged->commit(); !committed) return committed;
  std::lock_guard lock(mutex_);
  current_ = config;
  return {};
}

}  // namespace tidelark
