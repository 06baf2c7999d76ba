/*
 * Checks that a HEIF picture's bytes are all present, using the item tables of its meta box.
 * MetaBoxes::read loads that box once and notes where its child boxes lie; file_extents looks an
 * item up through locate_item and turns its extents into checked file offsets, while
 * references_from lists the items it refers to. item_data_in_file joins these in a walk from one
 * item down through its "dimg" references.
 */
#include "utils/heif_items.hpp"

#include <algorithm>

#include "utils/byte_order.hpp"
#include "utils/iso_boxes.hpp"

namespace tidelark::heif {
namespace {

// Derived pictures nest a few levels at most (an overlay of grids); tiles
// are counted so a few bytes of iref cannot make a long walk.
constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxItemsChecked = 4096;

// The meta box's item data is small; a file of this much meta is no photo.
constexpr std::uint64_t kMaxMetaBytes = 16ULL * 1024 * 1024;

}  // namespace

// Entries vary in length, so those before the wanted item are parsed in full just to find where
// the next one starts. The first entry with the id answers; later ones are not read.
std::optional<ItemLocation> locate_item(std::span<const std::uint8_t> iloc, std::uint32_t wanted) {
  ByteCursor c(iloc, ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  if (version > 2) return std::nullopt;
  const auto sizes = c.take(2);
  // Four 4-bit widths in bytes: 0x4480 means 4-byte offsets, 4-byte lengths, 8-byte bases and no
  // extent index. Version 0 has no index width, so its last four bits are ignored.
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
    location.data_reference = static_cast<std::uint16_t>(c.take(2));
    const auto base = c.take(base_offset_size);
    const auto extents = c.take(2);
    // Every extent takes at least one byte when listed; no more than remain.
    const std::size_t per_extent = index_size + offset_size + length_size;
    // With 4-byte offsets and lengths and no index, 20 bytes left allow two extents; a count of
    // three is refused before the loop.
    if (!c.ok() || (per_extent > 0 && extents > c.rest().size() / per_extent)) return std::nullopt;
    for (std::uint64_t e = 0; e < extents; ++e) {
      c.take(index_size);
      const auto offset = c.take(offset_size);
      const auto length = c.take(length_size);
      if (id != wanted) continue;
      // A sum that wrapped would come out as a small offset and pass the range checks in
      // file_extents.
      if (base > UINT64_MAX - offset) return std::nullopt;
      location.extents.push_back({base + offset, length});
    }
    if (c.ok() && id == wanted) return location;
  }
  // Not listed: an item without data of its own.
  if (c.ok()) return ItemLocation{};
  return std::nullopt;
}

// Ids add up over all matching boxes the walk reaches, in stored order. A body cut short keeps the
// ids read before the cut.
std::vector<std::uint32_t> references_from(std::span<const std::uint8_t> iref, std::uint32_t from,
                                           std::string_view type) {
  std::vector<std::uint32_t> to;
  ByteCursor head(iref, ByteOrder::Big);
  const auto version = head.take(1);
  head.take(3);
  if (!head.ok() || version > 1) return to;
  const std::size_t id_size = version == 0 ? 2 : 4;
  boxes::for_each_child(head.rest(), [&](const boxes::Box& box, std::span<const std::uint8_t> body) {
    if (!box.is(type)) return true;
    ByteCursor c(body, ByteOrder::Big);
    if (c.take(id_size) != from) return true;
    const auto count = c.take(2);
    for (std::uint64_t i = 0; i < count && c.ok(); ++i) {
      const auto id = static_cast<std::uint32_t>(c.take(id_size));
      if (c.ok()) to.push_back(id);
    }
    return true;
  });
  return to;
}

std::optional<MetaBoxes> MetaBoxes::read(ByteSource& file, std::uint64_t cap) {
  auto meta = boxes::find(file, 0, file.size(), "meta");
  if (!meta || meta->length() < 4 || meta->length() > cap) return std::nullopt;
  MetaBoxes out;
  // The first four payload bytes are version and flags; payload_offset_ skips them too, so it
  // stays the file position of payload_[0].
  auto payload = file.read_vector(meta->payload() + 4, meta->length() - 4, cap);
  if (!payload) return std::nullopt;
  out.payload_ = std::move(*payload);
  out.payload_offset_ = meta->payload() + 4;
  const std::uint8_t* begin = out.payload_.data();
  boxes::for_each_child(out.payload_, [&](const boxes::Box& box, std::span<const std::uint8_t> body) {
    // Kept as an offset into payload_, not a span, so it still holds when the object is copied.
    // The first non-empty box of a type wins.
    const Part part{static_cast<std::size_t>(body.data() - begin), body.size()};
    if (box.is("iinf") && out.iinf_.length == 0) out.iinf_ = part;
    if (box.is("iloc") && out.iloc_.length == 0) out.iloc_ = part;
    if (box.is("iref") && out.iref_.length == 0) out.iref_ = part;
    if (box.is("idat") && out.idat_.length == 0) out.idat_ = part;
    if (box.is("pitm") && out.pitm_.length == 0) out.pitm_ = part;
    return true;
  });
  return out;
}

// A missing pitm is an empty part: the cursor runs short and the answer is nothing.
std::optional<std::uint32_t> MetaBoxes::primary_item() const {
  ByteCursor c(part(pitm_), ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  const auto id = c.take(version == 0 ? 2 : 4);
  if (!c.ok() || version > 1) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

// An item that iloc does not list gives an empty list, not a failure, so a derived picture without
// data of its own passes.
std::optional<std::vector<Extent>> MetaBoxes::file_extents(std::uint32_t id, std::uint64_t file_size) const {
  auto location = locate_item(iloc(), id);
  if (!location || location->data_reference != 0) return std::nullopt;
  // Offsets count from the file, or from the meta box's idat.
  std::uint64_t origin = 0;
  std::uint64_t limit = file_size;
  if (location->construction_method == 1) {
    if (idat_.length == 0) return std::nullopt;
    origin = payload_offset_ + idat_.at;
    limit = idat_.length;
  } else if (location->construction_method != 0) {
    return std::nullopt;
  }
  // Checks come before the origin is added, since limit counts from the origin. With an idat of
  // 500 bytes at file offset 1200, extent {100, 0} gets length 400 and becomes {1300, 400}.
  // Comparing with limit - offset avoids a sum that could overflow.
  for (auto& extent : location->extents) {
    if (extent.offset > limit) return std::nullopt;
    if (extent.length == 0) extent.length = limit - extent.offset;  // runs to the end
    if (extent.length > limit - extent.offset) return std::nullopt;
    extent.offset += origin;
  }
  return std::move(location->extents);
}

// Depth-first over a stack of (item, depth), the picture itself at depth 0; the first item whose
// extents fail ends the walk.
bool item_data_in_file(ByteSource& file, std::uint32_t id) {
  auto meta = MetaBoxes::read(file, kMaxMetaBytes);
  if (!meta) return false;
  std::vector<std::pair<std::uint32_t, int>> pending = {{id, 0}};
  std::vector<std::uint32_t> seen;
  while (!pending.empty()) {
    const auto [item, depth] = pending.back();
    pending.pop_back();
    // Tested before the limits, so a tile used twice costs nothing more and a reference cycle
    // ends.
    if (std::ranges::find(seen, item) != seen.end()) continue;
    if (seen.size() >= kMaxItemsChecked || depth > kMaxDepth) return false;
    seen.push_back(item);
    if (!meta->file_extents(item, file.size())) return false;
    for (std::uint32_t from : references_from(meta->iref(), item, "dimg")) pending.emplace_back(from, depth + 1);
  }
  return true;
}

}  // namespace tidelark::heif
