#pragma once

// The capture time of a photo from its EXIF date-time tags, in priority
// order DateTimeOriginal ("original"), DateTimeDigitized ("digitized"),
// DateTime in any main IFD ("datetime").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/capture_time_reader.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark {

namespace exif {

// One EXIF date-time value: the strict "YYYY:MM:DD HH:MM:SS" form first
// (later bytes ignored; an impossible date is final), then a lenient parse
// of the whole text with "%Y:%m:%d %H:%M:%S".
std::optional<LocalDateTime> parse_date_time_value(std::string_view value);

// The best tag by priority, each tag's fields tried in storage order.
std::optional<CaptureTime> capture_time_with_source(const std::vector<Field>& fields);
// The first of the three tags in storage order that yields a time.
std::optional<LocalDateTime> capture_time(const std::vector<Field>& fields);

// The same, reading the file (opened and closed on each call).
std::optional<CaptureTime> capture_time_with_source(const std::filesystem::path& file);
std::optional<LocalDateTime> capture_time(const std::filesystem::path& file);

// The same on a file already open. Both stop reading once the answer is
// certain.
std::optional<CaptureTime> capture_time_with_source(ByteSource& file);
std::optional<LocalDateTime> capture_time(ByteSource& file);

// The capture time with source and the Make and Model tags (in the main
// IFDs), in one walk that stops once the top-priority time is found.
struct PhotoFacts {
  std::optional<CaptureTime> taken;
  std::optional<std::string> make;
  std::optional<std::string> model;
};
PhotoFacts capture_time_and_camera(ByteSource& file);

}  // namespace exif

// The capture-time reader built on our EXIF reader.
class BuiltinExifReader final : public CaptureTimeReader {
 public:
  std::optional<CaptureTime> capture_time_with_source(const std::filesystem::path& file) const override {
    return exif::capture_time_with_source(file);
  }
  std::optional<LocalDateTime> capture_time(const std::filesystem::path& file) const override {
    return exif::capture_time(file);
  }
};

}  // namespace tidelark
