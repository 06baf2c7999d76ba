#pragma once

// What the container readers behind locate_tiff_block share: one reader per
// container (exif_container_<format>.cpp), and the ways they point a
// TiffBlock at the EXIF bytes they found.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "utils/exif_container.hpp"

namespace tidelark::exif::detail {

// Largest metadata structure read into memory whole (a HEIF meta box, a PNG
// text chunk, its inflated text, a HEIF Exif item made of several extents).
inline constexpr std::uint64_t kMaxInMemory = 16ULL * 1024 * 1024;

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix);

// The file starts with an ftyp box whose major brand is `major`.
bool has_major_brand(ByteSource& s, std::string_view major);

// The block at [base, base + length) of `source`, cut at its end.
bool set_block(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block);

// The same after an "Exif\0\0" head, when the bytes there start with one.
bool set_block_after_exif_head(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block);

// Decoded bytes kept in the block, from `skip` on.
bool set_owned_block(std::vector<std::uint8_t> bytes, std::size_t skip, TiffBlock& block);

// The readers, each given a file whose first bytes named its container.
// `start` is where a JPEG stream begins (0, or inside a RAW file).
bool find_in_jpeg(ByteSource& s, TiffBlock& block, std::uint64_t start = 0);
bool find_in_png(ByteSource& s, TiffBlock& block);
bool find_in_webp(ByteSource& s, TiffBlock& block);
bool find_in_heif(ByteSource& s, TiffBlock& block);
bool find_in_cr3(ByteSource& s, TiffBlock& block);
bool find_in_mrw(ByteSource& s, TiffBlock& block);
bool find_in_raf(ByteSource& s, TiffBlock& block);

}  // namespace tidelark::exif::detail
