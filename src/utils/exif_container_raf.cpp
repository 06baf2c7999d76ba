// RAF: Fujifilm's header points to a JPEG stream, whose APP1 holds the EXIF.

#include <array>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {

std::optional<ByteRange> raf_jpeg(ByteSource& file) {
  // Magic, format version, camera id and name, directory version, then the
  // JPEG's offset and length at byte 84, all big-endian.
  std::array<std::uint8_t, 92> head{};
  if (!file.read(0, head) || !starts_with(head, "FUJIFILMCCD-RAW ")) return std::nullopt;
  const ByteRange jpeg{be32(head, 84), be32(head, 88)};
  if (jpeg.length < 4 || !file.contains(jpeg.offset, jpeg.length)) return std::nullopt;
  return jpeg;
}

bool find_in_raf(ByteSource& s, TiffBlock& block) {
  auto jpeg = raf_jpeg(s);
  return jpeg && find_in_jpeg(s, block, jpeg->offset);
}

}  // namespace tidelark::exif::detail
