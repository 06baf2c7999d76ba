// HEIF (and AVIF): the item of type "Exif" in the top-level meta box.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "utils/exif_container_readers.hpp"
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

struct Extent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct ItemLocation {
  int construction_method = 0;
  std::vector<Extent> extents;
};

std::optional<ItemLocation> locate_item(std::span<const std::uint8_t> iloc, std::uint32_t wanted) {
  ByteCursor c(iloc, ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  if (version > 2) return std::nullopt;
  const auto sizes = c.take(2);
  const std::size_t offset_size = (sizes >> 12) & 0xF;
  const std::size_t length_size = (sizes >> 8) & 0xF;
  const std::size_t base_offset_size = (sizes >> 4) & 0xF;
  const std::size_t index_size = version >= 1 ? (sizes & 0xF) : 0;
  auto valid_width = [](std::size_t w) { return w == 0 || w == 4 || w == 8; };
  if (!valid_width(offset_size) || !valid_width(length_size) || !valid_width(base_offset_size) ||
      !valid_width(index_size)) {
    return std::nullopt;
  }
  const auto count = c.take(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; i < count && c.ok(); ++i) {
    const auto id = c.take(version < 2 ? 2 : 4);
    ItemLocation location;
    if (version >= 1) location.construction_method = static_cast<int>(c.take(2) & 0xF);
    c.take(2);  // data reference index
    const auto base = c.take(base_offset_size);
    const auto extents = c.take(2);
    // Every extent takes at least one byte when listed; no more than remain.
    const std::size_t per_extent = index_size + offset_size + length_size;
    if (!c.ok() || (per_extent > 0 && extents > c.rest().size() / per_extent)) return std::nullopt;
    for (std::uint64_t e = 0; e < extents; ++e) {
      c.take(index_size);
      const auto offset = c.take(offset_size);
      const auto length = c.take(length_size);
      if (id == wanted && base <= UINT64_MAX - offset) location.extents.push_back({base + offset, length});
    }
    if (c.ok() && id == wanted) return location;
  }
  return std::nullopt;
}

}  // namespace

bool find_in_heif(ByteSource& s, TiffBlock& block) {
  if (!has_heif_brand(s)) return false;
  auto meta = boxes::find(s, 0, s.size(), "meta");
  if (!meta || meta->length() < 4) return false;
  auto payload = s.read_vector(meta->payload(), meta->length(), kMaxInMemory);
  if (!payload) return false;
  auto children = std::span<const std::uint8_t>(*payload).subspan(4);  // after version and flags
  std::span<const std::uint8_t> iinf, iloc, idat;
  std::uint64_t idat_offset = 0;
  boxes::for_each_child(children, [&](const Box& box, std::span<const std::uint8_t> body) {
    if (box.is("iinf") && iinf.empty()) iinf = body;
    if (box.is("iloc") && iloc.empty()) iloc = body;
    if (box.is("idat") && idat.empty()) {
      idat = body;
      idat_offset = meta->payload() + 4 + box.payload();
    }
    return true;
  });
  if (iinf.empty() || iloc.empty()) return false;
  auto id = exif_item_id(iinf);
  if (!id) return false;
  auto location = locate_item(iloc, *id);
  if (!location || location->extents.empty()) return false;
  // Offsets count from the file, or from the meta box's idat.
  std::uint64_t origin = 0;
  std::uint64_t limit = s.size();
  if (location->construction_method == 1) {
    if (idat.empty()) return false;
    origin = idat_offset;
    limit = idat.size();
  } else if (location->construction_method != 0) {
    return false;
  }
  for (auto& extent : location->extents) {
    if (extent.offset > limit) return false;
    if (extent.length == 0) extent.length = limit - extent.offset;  // runs to the end
    if (extent.length > limit - extent.offset) return false;
    extent.offset += origin;
  }
  // The item starts with a 4-byte count of bytes before the TIFF header.
  if (location->extents.size() == 1) {
    const Extent item = location->extents[0];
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
  for (const auto& extent : location->extents) {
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
