// The EXIF reader on arbitrary bytes: container walking, TIFF IFDs and the
// date-time readings of the fields it finds.

#include <cstddef>
#include <cstdint>

#include "utils/byte_source.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/exif_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  MemorySource source({data, size});
  auto fields = exif::read_fields(source);
  if (!fields) return 0;
  for (const auto& field : *fields) {
    for (const auto& text : field.ascii) (void)exif::parse_date_time_value(text);
  }
  (void)exif::capture_time_with_source(*fields);
  (void)exif::capture_time(*fields);
  return 0;
}
