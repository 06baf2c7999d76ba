#pragma once

// A capture-time reader: the built-in EXIF reader, or ExifTool. "Nothing" is a
// normal answer; neither operation ever fails.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "config/app_config.hpp"
#include "utils/date_time.hpp"

namespace tidelark {

struct CaptureTime {
  LocalDateTime time;
  std::string label;  // "original", "digitized", "datetime", "mediacreate", "exif"
};

class CaptureTimeReader {
 public:
  virtual ~CaptureTimeReader() = default;
  virtual std::optional<CaptureTime> capture_time_with_source(const std::filesystem::path& file) const = 0;
  virtual std::optional<LocalDateTime> capture_time(const std::filesystem::path& file) const = 0;
};

// The reader the settings select: ExifTool when exif_provider is exactly
// "exiftool" (exiftool_path, or "exiftool" from PATH), else the built-in one.
std::unique_ptr<CaptureTimeReader> make_capture_time_reader(const AppConfig& config, std::stop_token stop = {});

}  // namespace tidelark
