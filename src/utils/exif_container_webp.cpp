// WebP: the RIFF "EXIF" chunk.

#include <algorithm>
#include <array>
#include <cstring>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {

bool find_in_webp(ByteSource& s, TiffBlock& block) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(4, std::span(head).first(4))) return false;
  // The RIFF size leaves out the 8 bytes before it, hence + 8; the smaller of that and the file
  // size bounds the walk.
  const std::uint64_t end = std::min<std::uint64_t>(s.size(), std::uint64_t{le32(head)} + 8);
  std::uint64_t pos = 12;
  while (pos + 8 <= end) {
    if (!s.read(pos, head)) return false;
    const std::uint32_t length = le32(head, 4);
    if (std::memcmp(head.data(), "EXIF", 4) == 0) {
      return set_block_after_exif_head(s, pos + 8, std::min<std::uint64_t>(length, end - (pos + 8)), block);
    }
    // Padding to an even length is not counted in the length: after a 5-byte chunk at 12 comes 26.
    pos += 8 + std::uint64_t{length} + (length & 1u);
  }
  return false;
}

}  // namespace tidelark::exif::detail
