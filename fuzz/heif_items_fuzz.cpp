// Where a HEIF file says its items lie, on arbitrary bytes: the meta box,
// the primary item, the tiles it is made of, and whether they are all in
// the file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "utils/byte_source.hpp"
#include "utils/heif_items.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  MemorySource source(std::span<const std::uint8_t>(data, size));
  auto meta = heif::MetaBoxes::read(source, 1 << 20);
  if (!meta) return 0;
  const auto primary = meta->primary_item().value_or(1);
  for (std::uint32_t id : heif::references_from(meta->iref(), primary, "dimg")) {
    (void)meta->file_extents(id, source.size());
  }
  (void)heif::item_data_in_file(source, primary);
  (void)heif::locate_item(meta->iloc(), primary);
  return 0;
}
