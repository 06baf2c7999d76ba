// JPEG: markers up to the start of scan; the first APP1 "Exif\0" wins.

#include <array>
#include <string_view>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {

bool find_in_jpeg(ByteSource& s, TiffBlock& block, std::uint64_t start) {
  std::uint64_t pos = start + 2;
  for (;;) {
    std::array<std::uint8_t, 4> head{};
    if (!s.read(pos, std::span(head).first(2)) || head[0] != 0xFF) return false;
    const std::uint8_t marker = head[1];
    if (marker == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9 || marker == 0x00) return false;  // image data or end
    if (!s.read(pos + 2, std::span(head).subspan(2, 2))) return false;
    const std::uint16_t length = be16(head, 2);
    if (length < 2) return false;
    if (marker == 0xE1 && length >= 8) {
      std::array<std::uint8_t, 6> id{};
      // "Exif\0" and a pad byte, which some writers do not zero.
      if (s.read(pos + 4, id) && starts_with(id, std::string_view("Exif\0", 5))) {
        return set_block(s, pos + 10, length - 8u, block);
      }
    }
    pos += 2u + length;
  }
}

}  // namespace tidelark::exif::detail
