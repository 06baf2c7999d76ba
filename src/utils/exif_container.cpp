#include "utils/exif_container.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "utils/iso_boxes.hpp"

namespace tidelark::exif::detail {
namespace {

// Largest metadata structure read into memory whole (a HEIF meta box, a PNG
// text chunk, its inflated text, a HEIF Exif item made of several extents).
constexpr std::uint64_t kMaxInMemory = 16ULL * 1024 * 1024;

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool set_block(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block) {
  if (base > source.size()) return false;
  block.source = &source;
  block.base = base;
  block.length = std::min(length, source.size() - base);
  return true;
}

// Takes decoded bytes, skipping an "Exif\0\0" head when there is one.
bool set_owned_block(std::vector<std::uint8_t> bytes, TiffBlock& block) {
  std::size_t skip = starts_with(bytes, std::string_view("Exif\0\0", 6)) ? 6 : 0;
  block.owned = std::move(bytes);
  block.owned_source = std::make_unique<MemorySource>(std::span<const std::uint8_t>(block.owned).subspan(skip));
  block.source = block.owned_source.get();
  block.base = 0;
  block.length = block.owned_source->size();
  return true;
}

// Skips an "Exif\0\0" head in front of a TIFF header stored in a chunk.
bool set_block_after_exif_head(ByteSource& source, std::uint64_t base, std::uint64_t length, TiffBlock& block) {
  std::array<std::uint8_t, 6> head{};
  if (length >= 6 && source.read(base, head) && starts_with(head, std::string_view("Exif\0\0", 6))) {
    return set_block(source, base + 6, length - 6, block);
  }
  return set_block(source, base, length, block);
}

// --- JPEG: markers up to the start of scan; the first APP1 "Exif\0" wins.
// `start` is where the stream begins (0, or inside a RAW file).
bool find_in_jpeg(ByteSource& s, TiffBlock& block, std::uint64_t start = 0) {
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

// --- PNG: the eXIf chunk, or ImageMagick's raw profile in a text chunk.
std::optional<std::string> inflate_text(std::span<const std::uint8_t> input) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  std::array<char, 16384> chunk{};
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - z.avail_out);
    if (out.size() > kMaxInMemory) {
      rc = Z_MEM_ERROR;
      break;
    }
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input used up before the end
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// The profile text of a tEXt, zTXt or iTXt chunk whose keyword names an EXIF
// raw profile; nothing for any other chunk.
std::optional<std::string> raw_profile_text(std::string_view type, std::span<const std::uint8_t> data) {
  auto nul = std::find(data.begin(), data.end(), 0);
  if (nul == data.end()) return std::nullopt;
  std::string_view keyword(reinterpret_cast<const char*>(data.data()), static_cast<std::size_t>(nul - data.begin()));
  if (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1") return std::nullopt;
  auto rest = data.subspan(keyword.size() + 1);
  auto as_text = [](std::span<const std::uint8_t> b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  };
  if (type == "tEXt") return as_text(rest);
  if (type == "zTXt") {
    if (rest.empty() || rest[0] != 0) return std::nullopt;
    return inflate_text(rest.subspan(1));
  }
  // iTXt: compression flag and method, then language and translated keyword.
  if (rest.size() < 2) return std::nullopt;
  const bool compressed = rest[0] != 0;
  if (compressed && rest[1] != 0) return std::nullopt;
  auto text = rest.subspan(2);
  for (int i = 0; i < 2; ++i) {
    auto end = std::find(text.begin(), text.end(), 0);
    if (end == text.end()) return std::nullopt;
    text = text.subspan(static_cast<std::size_t>(end - text.begin()) + 1);
  }
  return compressed ? inflate_text(text) : as_text(text);
}

bool find_in_png(ByteSource& s, TiffBlock& block) {
  std::uint64_t pos = 8;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (!s.read(pos, head)) return false;
    const std::uint32_t length = be32(head);
    if (length > 0x7FFFFFFFu) return false;
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    const std::uint64_t data = pos + 8;
    if (type == "IEND") return false;
    if (type == "eXIf") {
      if (!s.contains(data, length)) return false;
      return set_block_after_exif_head(s, data, length, block);
    }
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      // Only the keyword is read first; most text chunks are something else.
      std::array<std::uint8_t, 22> keyword{};
      std::size_t peek = std::min<std::size_t>(keyword.size(), length);
      if (s.read(data, std::span(keyword).first(peek)) &&
          starts_with(std::span(keyword).first(peek), std::string_view("Raw profile type ", 17))) {
        auto bytes = s.read_vector(data, length, kMaxInMemory);
        if (!bytes) return false;
        if (auto text = raw_profile_text(type, *bytes)) {
          std::vector<std::uint8_t> decoded;
          if (decode_raw_profile(*text, decoded)) return set_owned_block(std::move(decoded), block);
        }
      }
    }
    pos = data + length + 4;  // payload and CRC
  }
}

// --- WebP: the RIFF "EXIF" chunk.
bool find_in_webp(ByteSource& s, TiffBlock& block) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(4, std::span(head).first(4))) return false;
  const std::uint64_t end = std::min<std::uint64_t>(s.size(), std::uint64_t{le32(head)} + 8);
  std::uint64_t pos = 12;
  while (pos + 8 <= end) {
    if (!s.read(pos, head)) return false;
    const std::uint32_t length = le32(head, 4);
    if (std::memcmp(head.data(), "EXIF", 4) == 0) {
      return set_block_after_exif_head(s, pos + 8, std::min<std::uint64_t>(length, end - (pos + 8)), block);
    }
    pos += 8 + std::uint64_t{length} + (length & 1u);
  }
  return false;
}

// --- HEIF: the item of type "Exif" in the top-level meta box.
using boxes::Box;

bool is_heif_brand(const std::uint8_t* brand) {
  static constexpr std::array<std::string_view, 15> kBrands = {"mif1", "msf1", "mif2", "miaf", "heic",
                                                               "heix", "heim", "heis", "hevc", "hevx",
                                                               "hevm", "hevs", "avif", "avis", "avio"};
  std::string_view b(reinterpret_cast<const char*>(brand), 4);
  return std::ranges::find(kBrands, b) != kBrands.end();
}

bool has_heif_brand(ByteSource& s) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(0, head)) return false;
  const std::uint64_t size = be32(head);
  if (size < 16 || size > s.size()) return false;
  // Major brand, minor version, then compatible brands; a few dozen at most.
  std::array<std::uint8_t, 256> brands{};
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size - 8, brands.size()));
  if (!s.read(8, std::span(brands).first(length))) return false;
  for (std::size_t at = 0; at + 4 <= length; at += 4) {
    if (at == 4) continue;  // minor version
    if (is_heif_brand(&brands[at])) return true;
  }
  return false;
}

std::optional<std::uint32_t> exif_item_id(std::span<const std::uint8_t> iinf) {
  ByteCursor c(iinf, ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  c.take(version == 0 ? 2 : 4);  // entry count; the boxes themselves are counted below
  if (!c.ok()) return std::nullopt;
  std::optional<std::uint32_t> id;
  boxes::for_each_child(c.rest(), [&](const Box& box, std::span<const std::uint8_t> infe) {
    if (!box.is("infe")) return true;
    ByteCursor e(infe, ByteOrder::Big);
    const auto v = e.take(1);
    e.take(3);
    if (v < 2) return true;  // no item type before version 2
    const auto item = e.take(v == 2 ? 2 : 4);
    e.take(2);  // protection index
    const auto type = e.take(4);
    if (e.ok() && type == 0x45786966) {  // "Exif"
      id = static_cast<std::uint32_t>(item);
      return false;
    }
    return true;
  });
  return id;
}

struct Extent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct ItemLocation {
  int construction_method = 0;
  std::vector<Extent> extents;
};

std::optional<ItemLocation> locate_item(std::span<const std::uint8_t> iloc, std::uint32_t wanted) {
  ByteCursor c(iloc, ByteOrder::Big);
  const auto version = c.take(1);
  c.take(3);
  if (version > 2) return std::nullopt;
  const auto sizes = c.take(2);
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
    c.take(2);  // data reference index
    const auto base = c.take(base_offset_size);
    const auto extents = c.take(2);
    // Every extent takes at least one byte when listed; no more than remain.
    const std::size_t per_extent = index_size + offset_size + length_size;
    if (!c.ok() || (per_extent > 0 && extents > c.rest().size() / per_extent)) return std::nullopt;
    for (std::uint64_t e = 0; e < extents; ++e) {
      c.take(index_size);
      const auto offset = c.take(offset_size);
      const auto length = c.take(length_size);
      if (id == wanted && base <= UINT64_MAX - offset) location.extents.push_back({base + offset, length});
    }
    if (c.ok() && id == wanted) return location;
  }
  return std::nullopt;
}

bool find_in_heif(ByteSource& s, TiffBlock& block) {
  if (!has_heif_brand(s)) return false;
  auto meta = boxes::find(s, 0, s.size(), "meta");
  if (!meta || meta->length() < 4) return false;
  auto payload = s.read_vector(meta->payload(), meta->length(), kMaxInMemory);
  if (!payload) return false;
  auto children = std::span<const std::uint8_t>(*payload).subspan(4);  // after version and flags
  std::span<const std::uint8_t> iinf, iloc, idat;
  std::uint64_t idat_offset = 0;
  boxes::for_each_child(children, [&](const Box& box, std::span<const std::uint8_t> body) {
    if (box.is("iinf") && iinf.empty()) iinf = body;
    if (box.is("iloc") && iloc.empty()) iloc = body;
    if (box.is("idat") && idat.empty()) {
      idat = body;
      idat_offset = meta->payload() + 4 + box.payload();
    }
    return true;
  });
  if (iinf.empty() || iloc.empty()) return false;
  auto id = exif_item_id(iinf);
  if (!id) return false;
  auto location = locate_item(iloc, *id);
  if (!location || location->extents.empty()) return false;
  // Offsets count from the file, or from the meta box's idat.
  std::uint64_t origin = 0;
  std::uint64_t limit = s.size();
  if (location->construction_method == 1) {
    if (idat.empty()) return false;
    origin = idat_offset;
    limit = idat.size();
  } else if (location->construction_method != 0) {
    return false;
  }
  for (auto& extent : location->extents) {
    if (extent.offset > limit) return false;
    if (extent.length == 0) extent.length = limit - extent.offset;  // runs to the end
    if (extent.length > limit - extent.offset) return false;
    extent.offset += origin;
  }
  // The item starts with a 4-byte count of bytes before the TIFF header.
  if (location->extents.size() == 1) {
    const Extent item = location->extents[0];
    std::array<std::uint8_t, 4> head{};
    if (item.length < 4 || !s.read(item.offset, head)) return false;
    const std::uint64_t skip = be32(head);
    if (skip > item.length - 4) return false;
    return set_block(s, item.offset + 4 + skip, item.length - 4 - skip, block);
  }
  // Extents of one item never overlap, so together they fit in what they
  // point into; a few bytes of iloc must not make megabytes of copies.
  std::vector<std::uint8_t> item;
  const std::uint64_t most = std::min(kMaxInMemory, limit);
  for (const auto& extent : location->extents) {
    if (extent.length > most - item.size()) return false;
    auto part = s.read_vector(extent.offset, extent.length, kMaxInMemory);
    if (!part) return false;
    item.insert(item.end(), part->begin(), part->end());
  }
  if (item.size() < 4) return false;
  const std::uint64_t skip = be32(item);
  if (skip > item.size() - 4) return false;
  item.erase(item.begin(), item.begin() + 4 + static_cast<std::ptrdiff_t>(skip));
  block.owned = std::move(item);
  block.owned_source = std::make_unique<MemorySource>(block.owned);
  block.source = block.owned_source.get();
  block.base = 0;
  block.length = block.owned.size();
  return true;
}

// --- CR3: TIFF blocks in the CMT boxes of Canon's uuid box inside moov.
constexpr std::array<std::uint8_t, 16> kCanonUuid = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                     0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

bool has_brand(ByteSource& s, std::string_view major) {
  std::array<std::uint8_t, 12> head{};
  return s.read(0, head) && std::memcmp(head.data() + 4, "ftyp", 4) == 0 &&
         std::memcmp(head.data() + 8, major.data(), 4) == 0;
}

// A block over a whole CMT box; a box that is not TIFF-shaped is no block.
bool set_cmt_block(ByteSource& s, const ByteRange& range, RootIfd root, TiffBlock& block) {
  std::array<std::uint8_t, 4> head{};
  if (range.length < 8 || !s.read(range.offset, head)) return false;
  if (!starts_with(head, std::string_view("II*\0", 4)) && !starts_with(head, std::string_view("MM\0*", 4)))
    return false;
  block.root = root;
  return set_block(s, range.offset, range.length, block);
}

bool find_in_cr3(ByteSource& s, TiffBlock& block) {
  auto cmt1 = cr3_metadata_box(s, "CMT1");
  auto cmt2 = cr3_metadata_box(s, "CMT2");
  TiffBlock exif;
  const bool has_exif = cmt2 && set_cmt_block(s, *cmt2, RootIfd::Exif, exif);
  if (cmt1 && set_cmt_block(s, *cmt1, RootIfd::Primary, block)) {
    if (has_exif) block.next = std::make_unique<TiffBlock>(std::move(exif));
    return true;
  }
  if (!has_exif) return false;
  block = std::move(exif);
  return true;
}

// --- MRW: Minolta's blocks before the image data; "\0TTW" holds a TIFF.
bool find_in_mrw(ByteSource& s, TiffBlock& block) {
  std::array<std::uint8_t, 8> head{};
  if (!s.read(0, head)) return false;
  const std::uint64_t end = std::min<std::uint64_t>(s.size(), 8 + std::uint64_t{be32(head, 4)});
  std::uint64_t pos = 8;
  for (int count = 0; count < 64 && end - std::min(pos, end) >= 8; ++count) {
    if (!s.read(pos, head)) return false;
    const std::uint64_t length = be32(head, 4);
    if (length > end - pos - 8) return false;
    if (std::memcmp(head.data(), "\0TTW", 4) == 0) return set_block(s, pos + 8, length, block);
    pos += 8 + length;
  }
  return false;
}

}  // namespace

bool decode_raw_profile(std::string_view text, std::vector<std::uint8_t>& out) {
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  while (at < text.size() && text[at] != '\n') ++at;  // profile name
  while (at < text.size() && is_space(text[at])) ++at;
  std::uint64_t count = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    count = count * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (count > kMaxInMemory) return false;
  }
  if (digits == 0 || count == 0) return false;
  // Two hex digits per byte: a count the text cannot hold is a lie.
  if (count > (text.size() - at) / 2) return false;
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  // Hex digit values; 16 for white space, 17 for anything else.
  static const std::array<std::uint8_t, 256> kDigit = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(17);
    for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
      table['a' + c] = static_cast<std::uint8_t>(10 + c);
      table['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
    for (char c : {' ', '\n', '\r', '\t'}) table[static_cast<unsigned char>(c)] = 16;
    return table;
  }();
  int high = -1;
  for (; at < text.size() && out.size() < count; ++at) {
    const std::uint8_t value = kDigit[static_cast<unsigned char>(text[at])];
    if (value == 16) continue;
    if (value == 17) return false;
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  return out.size() == count;
}

std::optional<ByteRange> raf_jpeg(ByteSource& file) {
  // Magic, format version, camera id and name, directory version, then the
  // JPEG's offset and length at byte 84, all big-endian.
  std::array<std::uint8_t, 92> head{};
  if (!file.read(0, head) || !starts_with(head, "FUJIFILMCCD-RAW ")) return std::nullopt;
  const ByteRange jpeg{be32(head, 84), be32(head, 88)};
  if (jpeg.length < 4 || !file.contains(jpeg.offset, jpeg.length)) return std::nullopt;
  return jpeg;
}

std::optional<ByteRange> cr3_metadata_box(ByteSource& file, std::string_view type) {
  if (!has_brand(file, "crx ")) return std::nullopt;
  auto moov = boxes::find(file, 0, file.size(), "moov");
  if (!moov) return std::nullopt;
  const std::uint64_t moov_end = moov->payload() + moov->length();
  auto canon = boxes::find_if(file, moov->payload(), moov_end, boxes::Rules{}, [&](const boxes::Box& box) {
    std::array<std::uint8_t, 16> id{};
    return box.is("uuid") && box.length() >= id.size() && file.read(box.payload(), id) && id == kCanonUuid;
  });
  if (!canon) return std::nullopt;
  const std::uint64_t children = canon->payload() + 16;
  auto found = boxes::find(file, children, canon->payload() + canon->length(), type);
  if (!found) return std::nullopt;
  return ByteRange{found->payload(), found->length()};
}

bool locate_tiff_block(ByteSource& file, TiffBlock& block) {
  std::array<std::uint8_t, 12> magic{};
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
  if (starts_with(head, "FUJIFILMCCD-")) {  // the whole magic is checked by raf_jpeg
    auto jpeg = raf_jpeg(file);
    return jpeg && find_in_jpeg(file, block, jpeg->offset);
  }
  if (starts_with(head, std::string_view("\0MRM", 4))) return find_in_mrw(file, block);
  if (length >= 12 && has_brand(file, "crx ")) return find_in_cr3(file, block);
  if (starts_with(head, "\x89PNG\r\n\x1a\n")) return find_in_png(file, block);
  if (length >= 12 && starts_with(head, "RIFF") && std::memcmp(&magic[8], "WEBP", 4) == 0) {
    return find_in_webp(file, block);
  }
  if (length >= 8 && std::memcmp(&magic[4], "ftyp", 4) == 0) return find_in_heif(file, block);
  return false;
}

}  // namespace tidelark::exif::detail
