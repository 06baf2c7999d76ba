// Which container a file is, by its first bytes; the readers of each are in
// exif_container_<format>.cpp.

#include "utils/exif_container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {

// Bytes shorter than the prefix do not match, so a truncated head may be passed. Prefixes with a
// zero byte need their length spelled out, because a string_view made from a plain literal ends at
// the first zero.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// `major` must hold at least four characters, as four are compared whatever its size.
bool has_major_brand(ByteSource& s, std::string_view major) {
  std::array<std::uint8_t, 12> head{};
  return s.read(0, head) && std::memcmp(head.data() + 4, "ftyp", 4) == 0 &&
         std::memcmp(head.data() + 8, major.data(), 4) == 0;
}

// An overlong length is cut at the end of the source: with 1000 bytes, base 900 and length 500
// give a block of 100. Only a base past the end is refused.
bool set_block(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block) {
  if (base > source.size()) return false;
  block.source = &source;
  block.base = base;
  block.length = std::min(length, source.size() - base);
  return true;
}

// The optional head is taken off both values: base 50 and length 100 become 56 and 94.
bool set_block_after_exif_head(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block) {
  std::array<std::uint8_t, 6> head{};
  if (length >= 6 && source.read(base, head) && starts_with(head, std::string_view("Exif\0\0", 6))) {
    return set_block(source, base + 6, length - 6, block);
  }
  return set_block(source, base, length, block);
}

bool set_owned_block(std::vector<std::uint8_t> bytes, std::size_t skip, TiffBlock& block) {
  block.owned = std::move(bytes);
  // The source is a view into block.owned, so the bytes must be moved there first and stay
  // unchanged while the block is read. `skip` must not exceed their count.
  block.owned_source = std::make_unique<MemorySource>(std::span<const std::uint8_t>(block.owned).subspan(skip));
  block.source = block.owned_source.get();
  block.base = 0;
  block.length = block.owned_source->size();
  return true;
}

bool locate_tiff_block(ByteSource& file, TiffBlock& block) {
  std::array<std::uint8_t, 12> magic{};
  // Files of 4 to 11 bytes are probed too, so tests that look further into `magic` check `length`
  // themselves.
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), magic.size()));
  if (length < 4 || !file.read(0, std::span(magic).first(length))) return false;
  std::span<const std::uint8_t> head(magic.data(), length);
  if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return find_in_jpeg(file, block);
  if (starts_with(head, std::string_view("II*\0", 4)) || starts_with(head, std::string_view("MM\0*", 4)) ||
      starts_with(head, std::string_view("II+\0", 4)) || starts_with(head, std::string_view("MM\0+", 4))) {
    return set_block(file, 0, file.size(), block);
  }
  // Olympus ORF ("IIRO", "IIRS", "MMOR") and Panasonic RW2 ("IIU\0"): TIFF
  // with the maker's own magic number.
  if (starts_with(head, "IIRO") || starts_with(head, "IIRS") || starts_with(head, "MMOR") ||
      starts_with(head, std::string_view("IIU\0", 4))) {
    block.raw_magic = true;
    return set_block(file, 0, file.size(), block);
  }
  if (starts_with(head, "FUJIFILMCCD-")) return find_in_raf(file, block);  // the whole magic is checked there
  if (starts_with(head, std::string_view("\0MRM", 4))) return find_in_mrw(file, block);
  // Has to come before the general "ftyp" test below, which would also match a CR3 file and send
  // it to find_in_heif.
  if (length >= 12 && has_major_brand(file, "crx ")) return find_in_cr3(file, block);
  if (starts_with(head, "\x89PNG\r\n\x1a\n")) return find_in_png(file, block);
  if (length >= 12 && starts_with(head, "RIFF") && std::memcmp(&magic[8], "WEBP", 4) == 0) {
    return find_in_webp(file, block);
  }
  if (length >= 8 && std::memcmp(&magic[4], "ftyp", 4) == 0) return find_in_heif(file, block);
  return false;
}

}  // namespace tidelark::exif::detail
