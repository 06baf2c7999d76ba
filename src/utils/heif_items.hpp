#pragma once

// Items of a HEIF file (HEIC, AVIF): where the top-level meta box says each
// item's bytes lie, and which items one is made from. Read by the EXIF
// locator, and by the thumbnail step to refuse a picture whose data the file
// no longer holds (a cut-off copy) before any decoder spends time on it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "utils/byte_source.hpp"

namespace tidelark::heif {

struct Extent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // 0: up to the end of what the offset counts in
};

struct ItemLocation {
  int construction_method = 0;       // 0: offsets in the file; 1: in the meta box's idat
  std::uint16_t data_reference = 0;  // 0: this file
  std::vector<Extent> extents;
};

// The location of item `id` in the payload of an iloc box: no extents when
// the box does not list it; nothing when the box is malformed.
std::optional<ItemLocation> locate_item(std::span<const std::uint8_t> iloc, std::uint32_t id);

// The items that item `from` refers to by references of `type` ("dimg": the
// tiles or inputs a derived picture is made of), from the payload of an iref box.
std::vector<std::uint32_t> references_from(std::span<const std::uint8_t> iref, std::uint32_t from,
                                           std::string_view type);

// The item boxes of a file's top-level meta box, read once.
class MetaBoxes {
 public:
  // Nothing when the file has no meta box, or one above `cap` bytes.
  static std::optional<MetaBoxes> read(ByteSource& file, std::uint64_t cap);

  std::span<const std::uint8_t> iinf() const { return part(iinf_); }
  std::span<const std::uint8_t> iloc() const { return part(iloc_); }
  std::span<const std::uint8_t> iref() const { return part(iref_); }

  // The primary item (pitm); nothing when the box is missing or malformed.
  std::optional<std::uint32_t> primary_item() const;

  // The extents of item `id` as offsets in the file, each checked to lie
  // within what it counts in (the file, or the idat box); nothing when an
  // extent lies beyond it or the item is not in this file.
  std::optional<std::vector<Extent>> file_extents(std::uint32_t id, std::uint64_t file_size) const;

 private:
  struct Part {
    std::size_t at = 0, length = 0;
  };
  std::span<const std::uint8_t> part(Part p) const { return std::span(payload_).subspan(p.at, p.length); }

  std::vector<std::uint8_t> payload_;  // the meta box's payload after version and flags
  std::uint64_t payload_offset_ = 0;   // where that lies in the file
  Part iinf_, iloc_, iref_, idat_, pitm_;
};

// True when the bytes of item `id`, and of every item it is made from, lie
// within the file: false for a picture cut off by a short copy, which a
// decoder would otherwise work through tile by tile.
bool item_data_in_file(ByteSource& file, std::uint32_t id);

}  // namespace tidelark::heif
