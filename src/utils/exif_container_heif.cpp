// HEIF (and AVIF): the item of type "Exif" in the top-level meta box.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "utils/exif_container_readers.hpp"
#include "utils/heif_items.hpp"
#include "utils/iso_boxes.hpp"

namespace tidelark::exif::detail {
namespace {

using boxes::Box;

bool is_heif_brand(const std::uint8_t* brand) {
  static constexpr std::array<std::string_view, 15> kBrands = {"mif1", "msf1", "mif2", "miaf", "heic",
                                                               "heix", "heim", "heis", "hevc", "hevx",
                                                               "hevm", "hevs", "avif", "avis", "avio"};
  std::string_view b(reinterpret_cast<const char*>(brand), 4);
  return std::ranges::find(kBrands, b) != kBrands.end();
}

bool has_heif_brand(ByteSource& s) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(0, head)) return false;
  const std::uint64_t size = be32(head);
  if (size < 16 || size > s.size()) return false;
  // Major brand, minor version, then compatible brands; a few dozen at most.
  std::array<std::uint8_t, 256> brands{};
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size - 8, brands.size()));
  if (!s.read(8, std::span(brands).first(length))) return false;
  for (std::size_t at = 0; at + 4 <= length; at += 4) {
    if (at == 4) continue;  // minor version
    if (is_heif_brand(&brands[at])) return true;
  }
  return false;
}

std::optional<std::uint32_t> exif_item_id(std::span<const std::uint8_t> iinf) {
  ByteCursor c(iinf, ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  c.take(version == 0 ? 2 : 4);  // entry count; the boxes themselves are counted below
  if (!c.ok()) return std::nullopt;
  std::optional<std::uint32_t> id;
  boxes::for_each_child(c.rest(), [&](const Box& box, std::span<const std::uint8_t> infe) {
    if (!box.is("infe")) return true;
    ByteCursor e(infe, ByteOrder::Big);
    const auto v = e.take(1);
    e.take(3);
    if (v < 2) return true;  // no item type before version 2
    const auto item = e.take(v == 2 ? 2 : 4);
    e.take(2);  // protection index
    const auto type = e.take(4);
    if (e.ok() && type == 0x45786966) {  // "Exif"
      id = static_cast<std::uint32_t>(item);
      return false;
    }
    return true;
  });
  return id;
}

}  // namespace

bool find_in_heif(ByteSource& s, TiffBlock& block) {
  if (!has_heif_brand(s)) return false;
  auto meta = heif::MetaBoxes::read(s, kMaxInMemory);
  if (!meta || meta->iinf().empty() || meta->iloc().empty()) return false;
  auto id = exif_item_id(meta->iinf());
  if (!id) return false;
  auto extents = meta->file_extents(*id, s.size());
  if (!extents || extents->empty()) return false;
  const std::uint64_t limit = s.size();
  // The item starts with a 4-byte count of bytes before the TIFF header.
  if (extents->size() == 1) {
    const heif::Extent item = (*extents)[0];
    std::array<std::uint8_t, 4> head{};
    if (item.length < 4 || !s.read(item.offset, head)) return false;
    const std::uint64_t skip = be32(head);
    if (skip > item.length - 4) return false;
    return set_block(s, item.offset + 4 + skip, item.length - 4 - skip, block);
  }
  // Extents of one item never overlap, so together they fit in what they
  // point into; a few bytes of iloc must not make megabytes of copies.
  std::vector<std::uint8_t> item;
  const std::uint64_t most = std::min(kMaxInMemory, limit);
  for (const auto& extent : *extents) {
    if (extent.length > most - item.size()) return false;
    auto part = s.read_vector(extent.offset, extent.length, kMaxInMemory);
    if (!part) return false;
    item.insert(item.end(), part->begin(), part->end());
  }
  if (item.size() < 4) return false;
  const std::uint64_t skip = be32(item);
  if (skip > item.size() - 4) return false;
  return set_owned_block(std::move(item), 4 + static_cast<std::size_t>(skip), block);
}

}  // namespace tidelark::exif::detail
