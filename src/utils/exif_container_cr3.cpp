// CR3: TIFF blocks in the CMT boxes of Canon's uuid box inside moov.

#include <array>
#include <memory>
#include <string_view>

#include "utils/exif_container_readers.hpp"
#include "utils/iso_boxes.hpp"

namespace tidelark::exif::detail {
namespace {

constexpr std::array<std::uint8_t, 16> kCanonUuid = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                     0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// A block over a whole CMT box; a box that is not TIFF-shaped is no block.
bool set_cmt_block(ByteSource& s, const ByteRange& range, RootIfd root, TiffBlock& block) {
  std::array<std::uint8_t, 4> head{};
  // Eight bytes are the size of a TIFF header, so a shorter box cannot hold one.
  if (range.length < 8 || !s.read(range.offset, head)) return false;
  if (!starts_with(head, std::string_view("II*\0", 4)) && !starts_with(head, std::string_view("MM\0*", 4)))
    return false;
  block.root = root;
  return set_block(s, range.offset, range.length, block);
}

}  // namespace

bool find_in_cr3(ByteSource& s, TiffBlock& block) {
  auto cmt1 = cr3_metadata_box(s, "CMT1");
  auto cmt2 = cr3_metadata_box(s, "CMT2");
  // CMT2 is prepared in a block of its own, because its place depends on CMT1: it becomes `next`
  // behind a usable CMT1, or else the main block itself. Its root stays RootIfd::Exif either way,
  // so the tags keep their meaning.
  TiffBlock exif;
  const bool has_exif = cmt2 && set_cmt_block(s, *cmt2, RootIfd::Exif, exif);
  if (cmt1 && set_cmt_block(s, *cmt1, RootIfd::Primary, block)) {
    if (has_exif) block.next = std::make_unique<TiffBlock>(std::move(exif));
    return true;
  }
  if (!has_exif) return false;
  block = std::move(exif);
  return true;
}

std::optional<ByteRange> cr3_metadata_box(ByteSource& file, std::string_view type) {
  if (!has_major_brand(file, "crx ")) return std::nullopt;
  auto moov = boxes::find(file, 0, file.size(), "moov");
  if (!moov) return std::nullopt;
  const std::uint64_t moov_end = moov->payload() + moov->length();
  auto canon = boxes::find_if(file, moov->payload(), moov_end, boxes::Rules{}, [&](const boxes::Box& box) {
    std::array<std::uint8_t, 16> id{};
    // The length is tested before the read, so that the id is not taken from bytes behind a box
    // that is too short.
    return box.is("uuid") && box.length() >= id.size() && file.read(box.payload(), id) && id == kCanonUuid;
  });
  if (!canon) return std::nullopt;
  // The child boxes start after the 16-byte id: a payload at 1000 with length 500 is searched from
  // 1016 to 1500.
  const std::uint64_t children = canon->payload() + 16;
  auto found = boxes::find(file, children, canon->payload() + canon->length(), type);
  if (!found) return std::nullopt;
  return ByteRange{found->payload(), found->length()};
}

}  // namespace tidelark::exif::detail
