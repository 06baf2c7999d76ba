// MRW: Minolta's blocks before the image data; "\0TTW" holds a TIFF.

#include <algorithm>
#include <array>
#include <cstring>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {

bool find_in_mrw(ByteSource& s, TiffBlock& block) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(0, head)) return false;
  // The length in the header counts from byte 8, so a value of 1000 ends the blocks at 1008, or at
  // the end of a shorter file.
  const std::uint64_t end = std::min<std::uint64_t>(s.size(), 8 + std::uint64_t{be32(head, 4)});
  std::uint64_t pos = 8;
  // The inner min keeps the unsigned subtraction from wrapping, and the count bounds the walk over
  // many empty blocks.
  for (int count = 0; count < 64 && end - std::min(pos, end) >= 8; ++count) {
    if (!s.read(pos, head)) return false;
    const std::uint64_t length = be32(head, 4);
    if (length > end - pos - 8) return false;
    if (std::memcmp(head.data(), "\0TTW", 4) == 0) return set_block(s, pos + 8, length, block);
    pos += 8 + length;
  }
  return false;
}

}  // namespace tidelark::exif::detail
