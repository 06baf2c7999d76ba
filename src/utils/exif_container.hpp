#pragma once

// Finding the TIFF-structured EXIF block inside an image container.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "utils/byte_source.hpp"

namespace tidelark::exif::detail {

// What the first IFD of a block holds: the primary image's tags, or (in a
// CR3 file's CMT2 box) the Exif sub-IFD's.
enum class RootIfd { Primary, Exif };

// Where the TIFF header of the EXIF block starts and how far the block runs.
// Blocks stored encoded (PNG text chunks) are decoded into `owned`. A file
// may hold a second block read after the first (CR3's CMT1 and CMT2).
struct TiffBlock {
  ByteSource* source = nullptr;
  std::uint64_t base = 0;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> owned;
  std::unique_ptr<MemorySource> owned_source;
  RootIfd root = RootIfd::Primary;
  // The header may carry a RAW maker's magic number instead of 42 (ORF's
  // "RO" and "RS", RW2's 0x55).
  bool raw_magic = false;
  std::unique_ptr<TiffBlock> next;
};

// Recognises the container by its first bytes. False for unknown formats,
// broken containers and files without EXIF.
bool locate_tiff_block(ByteSource& file, TiffBlock& block);

// The JPEG stream that a RAF file's header points to: offset and length.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
std::optional<ByteRange> raf_jpeg(ByteSource& file);

// The payloads of a CR3 file's boxes of `type` inside its Canon metadata box
// (moov, then the uuid 85c0b687-820f-11e0-8111-f4ce462b6a48), in order.
std::optional<ByteRange> cr3_metadata_box(ByteSource& file, std::string_view type);

// The bytes of an ImageMagick "Raw profile type ..." text: a line with the
// profile name, a line with the byte count, then the bytes in hex.
bool decode_raw_profile(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace tidelark::exif::detail
