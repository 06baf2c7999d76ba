#pragma once

// A capture-time reader: the built-in EXIF reader, or ExifTool. "Nothing" is a
// normal answer; neither operation ever fails.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "config/app_config.hpp"

namespace tidelark {

// A local wall-clock date and time to the second, without zone.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LocalDateTime&) const = default;
};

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

// "2024-01-02 03:04:05".
std::string format_time_text(const LocalDateTime& time);

// The reverse; a text that is not exactly that form gives nothing.
std::optional<LocalDateTime> parse_time_text(std::string_view text);

// The reader the settings select: ExifTool when exif_provider is exactly
// "exiftool" (exiftool_path, or "exiftool" from PATH), else the built-in one.
std::unique_ptr<CaptureTimeReader> make_capture_time_reader(const AppConfig& config, std::stop_token stop = {});

}  // namespace tidelark
