// The RAW containers on arbitrary bytes: ORF/RW2 headers, CR3 boxes, the RAF
// header's JPEG pointer, MRW blocks, CRW heaps, X3F sections, and the search
// for the largest preview.

#include <cstddef>
#include <cstdint>

#include "utils/byte_source.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/exif_container.hpp"
#include "utils/exif_reader.hpp"
#include "utils/maker_raw.hpp"
#include "utils/raw_preview.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  MemorySource source({data, size});
  (void)exif::read_fields(source);
  (void)exif::capture_time_with_source(source);
  (void)exif::detail::raf_jpeg(source);
  (void)exif::detail::cr3_metadata_box(source, "CMT1");
  static_cast<void>(raw::maker_capture_time(source));
  for (const auto& range : raw::maker_jpegs(source)) {
    if (!source.contains(range.offset, range.length)) __builtin_trap();
  }
  if (auto preview = raw::largest_jpeg_preview(source)) {
    if (!source.contains(preview->offset, preview->length)) __builtin_trap();
  }
  return 0;
}
