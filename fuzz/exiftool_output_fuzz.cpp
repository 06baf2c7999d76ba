// The reader of ExifTool's printed output on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/date_time.hpp"
#include "utils/exiftool_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  auto found = tidelark::ExifToolReader::parse_output(output);
  if (!found) return 0;
  // A real calendar time, labelled by one of the four line names.
  const std::string& label = found->label;
  if (!tidelark::is_valid_date_time(found->time) ||
      (label != "original" && label != "digitized" && label != "mediacreate" && label != "exif")) {
    __builtin_trap();
  }
  return 0;
}
