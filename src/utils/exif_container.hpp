#pragma once

// Finding the TIFF-structured EXIF block inside an image container.

#include <cstdint>
#include <memory>
#include <vector>

#include "utils/byte_source.hpp"

namespace tidelark::exif::detail {

// Where the TIFF header of the EXIF block starts and how far the block runs.
// Blocks stored encoded (PNG text chunks) are decoded into `owned`.
struct TiffBlock {
  ByteSource* source = nullptr;
  std::uint64_t base = 0;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> owned;
  std::unique_ptr<MemorySource> owned_source;
};

// Recognises the container by its first bytes. False for unknown formats,
// broken containers and files without EXIF.
bool locate_tiff_block(ByteSource& file, TiffBlock& block);

// The bytes of an ImageMagick "Raw profile type ..." text: a line with the
// profile name, a line with the byte count, then the bytes in hex.
bool decode_raw_profile(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace tidelark::exif::detail
