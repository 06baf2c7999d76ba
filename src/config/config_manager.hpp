#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "config/app_config.hpp"

namespace tidelark {

// The one owner of the settings. The lock guards only copying and replacing
// the record, never file input or output.
class ConfigManager {
 public:
  // Resolves the settings folder, creates it (failure ignored) and loads.
  static std::unique_ptr<ConfigManager> create();

  // Loads `file`; a missing, unreadable or malformed file gives the defaults.
  // Never writes.
  explicit ConfigManager(std::filesystem::path file);

  AppConfig copy() const;

  // Writes the record atomically, then makes it current. On failure returns
  // the system's error text and changes neither the file nor the record.
  std::expected<void, std::string> save(const AppConfig& config);

  const std::filesystem::path& file_path() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  AppConfig current_;
};

}  // namespace tidelark
