/*
 * Finds the JPEG previews embedded in a RAW photo and picks the one with the most pixels. The
 * container readers only collect byte ranges: the maker-specific reader, the TIFF directory scan,
 * the RAF header and the CR3 boxes are tried in turn, and the first that recognises the file fills
 * the shared candidate list. Each range is then parsed as a JPEG, and one without a readable frame
 * header drops out. The directory scan needs its header step first, because that sets the byte
 * order and first offset used by everything after it.
 */
#include "utils/raw_preview.hpp"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "utils/exif_container.hpp"
#include "utils/iso_boxes.hpp"
#include "utils/maker_raw.hpp"

namespace tidelark::raw {
namespace {

// Bounds on what a hostile file can make us look at.
constexpr std::size_t kMaxIfds = 64;
constexpr std::size_t kMaxSubIfds = 8;  // per SubIFDs tag
// The main chain is depth 0. Directories at depth 3 are still read, but their own SubIFDs are not
// followed.
constexpr int kMaxDepth = 3;
// Counts loop steps, so a padding byte uses one up just as a segment does.
constexpr std::size_t kMaxMarkers = 256;

constexpr std::array<std::uint8_t, 16> kPreviewUuid = {0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                                       0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};

// Ranges that might hold a JPEG, in the order found; duplicates are kept, since the final choice
// is unaffected by them.
struct Candidates {
  std::vector<exif::detail::ByteRange> ranges;
  void add(ByteSource& file, std::uint64_t offset, std::uint64_t length) {
    // A length left at 0 because its tag was missing fails the first test, so callers need not
    // check for it.
    if (length >= 4 && file.contains(offset, length) && ranges.size() < 64) ranges.push_back({offset, length});
  }
};

// Walks the directories of a TIFF-style file. It keeps references to the file and the candidate
// list, so both must outlive it.
class IfdScanner {
 public:
  IfdScanner(ByteSource& file, Candidates& out) : file_(file), out_(out) {}

  bool header() {
    std::array<std::uint8_t, 8> head{};
    if (!file_.read(0, head)) return false;
    const auto order = tiff_byte_order(head);
    if (!order) return false;
    order_ = *order;
    // Read in the file's own byte order: the bytes 2A 00 in a little-endian file give 42.
    const std::uint16_t magic = u16(head, 2);
    if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x0055) return false;
    first_ = u32(head, 4);
    return true;
  }

  // Follows the links of the main chain. A link of 0 ends it, and so does a repeated offset, for
  // which directory() answers 0.
  void run() {
    std::uint64_t offset = first_;
    for (std::size_t n = 0; offset != 0 && n < kMaxIfds; ++n) offset = directory(offset, 0);
  }

 private:
  using Bytes = std::span<const std::uint8_t>;
  std::uint16_t u16(Bytes bytes, std::size_t at = 0) const { return read_u16(bytes, at, order_); }
  std::uint32_t u32(Bytes bytes, std::size_t at = 0) const { return read_u32(bytes, at, order_); }

  // Reads one IFD; answers the offset of the next one (0 at the end).
  std::uint64_t directory(std::uint64_t offset, int depth) {
    // The list is shared by the main chain and all SubIFDs, so the limit holds for the whole file,
    // and a link back to an earlier directory ends there instead of looping.
    if (visited_.size() >= kMaxIfds) return 0;
    for (auto seen : visited_) {
      if (seen == offset) return 0;
    }
    visited_.push_back(offset);
    std::array<std::uint8_t, 12> entry{};
    if (!file_.read(offset, std::span(entry).first(2))) return 0;
    const std::uint16_t count = u16(entry);
    std::uint64_t jpeg_offset = 0, jpeg_length = 0, strip_offset = 0, strip_length = 0;
    bool jpeg_compressed = false;
    std::vector<std::uint64_t> sub_ifds;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint64_t at = offset + 2 + std::uint64_t{i} * 12;
      // An unreadable entry abandons the directory and its next link; offsets gathered so far in
      // local variables are dropped.
      if (!file_.read(at, entry)) return 0;
      const std::uint16_t tag = u16(entry);
      const std::uint16_t type = u16(entry, 2);
      const std::uint32_t n = u32(entry, 4);
      // The last four bytes of an entry. A SHORT sits in the first two whatever the byte order:
      // big-endian 00 06 00 00 is 6 as a SHORT but would be 393216 as a LONG.
      const Bytes value = std::span(entry).subspan(8);
      // Single numbers stored in place (SHORT or LONG).
      const std::uint32_t number = type == 3 ? u16(value) : u32(value);
      // With a higher count the field no longer holds one plain number, so an image split into
      // several strips leaves strip_offset at 0 and is passed over.
      const bool single = n == 1 && (type == 3 || type == 4);
      switch (tag) {
        case 0x0103:  // Compression: 6 old-style JPEG, 7 JPEG
          jpeg_compressed = single && (number == 6 || number == 7);
          break;
        case 0x0111:  // StripOffsets
          if (single) strip_offset = number;
          break;
        case 0x0117:  // StripByteCounts
          if (single) strip_length = number;
          break;
        case 0x0201:  // JPEGInterchangeFormat
          if (single) jpeg_offset = number;
          break;
        case 0x0202:  // JPEGInterchangeFormatLength
          if (single) jpeg_length = number;
          break;
        case 0x002E:  // RW2 JpgFromRaw: the JPEG is the value itself
          // Up to four bytes of this type would be stored in the field itself; only a longer value
          // makes the field an offset.
          if (type == 7 && n > 4) out_.add(file_, u32(value), n);
          break;
        case 0x014A:  // SubIFDs
          if (type == 4 || type == 13) sub_ifd_offsets(n, value, sub_ifds);
          break;
        default:
          break;
      }
    }
    // Offset and length come from separate entries, so the pairs can be judged only after the
    // whole directory is read.
    if (jpeg_offset != 0) out_.add(file_, jpeg_offset, jpeg_length);
    if (jpeg_compressed && strip_offset != 0) out_.add(file_, strip_offset, strip_length);
    if (depth < kMaxDepth) {
      // The answer is ignored: a SubIFD's own next link is not followed.
      for (auto sub : sub_ifds) directory(sub, depth + 1);
    }
    std::array<std::uint8_t, 4> link{};
    // The link follows the last entry: a directory at 8 with 3 entries has it at 8 + 2 + 36 = 46.
    const std::uint64_t next_at = offset + 2 + std::uint64_t{count} * 12;
    return file_.read(next_at, link) ? u32(link) : 0;
  }

  // A single offset is stored in the field itself; several are stored elsewhere and the field
  // points to them. Offsets past the eighth are ignored, and a failed read adds none.
  void sub_ifd_offsets(std::uint32_t n, Bytes value, std::vector<std::uint64_t>& out) {
    if (n == 1) {
      out.push_back(u32(value));
      return;
    }
    const std::size_t wanted = std::min<std::size_t>(n, kMaxSubIfds);
    std::array<std::uint8_t, kMaxSubIfds * 4> offsets{};
    if (!file_.read(u32(value), std::span(offsets).first(wanted * 4))) return;
    for (std::size_t i = 0; i < wanted; ++i) out.push_back(u32(offsets, i * 4));
  }

  ByteSource& file_;
  Candidates& out_;
  ByteOrder order_ = ByteOrder::Big;
  std::uint64_t first_ = 0;
  std::vector<std::uint64_t> visited_;
};

// The JPEG inside a CR3 preview box: its head (sizes) comes first, the JPEG
// starts within the first few dozen bytes.
void add_boxed_jpeg(ByteSource& file, const exif::detail::ByteRange& payload, Candidates& out) {
  std::array<std::uint8_t, 40> head{};
  // A payload shorter than the buffer is searched only as far as it goes.
  const std::size_t peek = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), payload.length));
  if (peek < 3 || !file.read(payload.offset, std::span(head).first(peek))) return;
  for (std::size_t i = 0; i + 2 < peek; ++i) {
    // Start-of-image marker plus the first byte of the marker after it. With a full 40-byte peek
    // the JPEG can start at byte 0 to 37.
    if (head[i] == 0xFF && head[i + 1] == 0xD8 && head[i + 2] == 0xFF) {
      // The range runs to the end of the payload: a start at byte 16 of 1000 leaves 984 bytes.
      out.add(file, payload.offset + i, payload.length - i);
      return;
    }
  }
}

// Adds both the thumbnail and the larger preview when present; the caller compares their sizes.
void cr3_previews(ByteSource& file, Candidates& out) {
  if (auto thumb = exif::detail::cr3_metadata_box(file, "THMB")) add_boxed_jpeg(file, *thumb, out);
  auto uuid = boxes::find_if(file, 0, file.size(), boxes::Rules{}, [&](const boxes::Box& box) {
    std::array<std::uint8_t, 16> id{};
    return box.is("uuid") && box.length() >= id.size() && file.read(box.payload(), id) && id == kPreviewUuid;
  });
  if (!uuid) return;
  // The uuid, 8 bytes of its own, then the PRVW box.
  const std::uint64_t end = uuid->payload() + uuid->length();
  auto prvw = boxes::find(file, uuid->payload() + 16 + 8, end, "PRVW");
  if (prvw) add_boxed_jpeg(file, {prvw->payload(), prvw->length()}, out);
}

}  // namespace

std::optional<std::pair<int, int>> jpeg_dimensions(ByteSource& file, std::uint64_t offset, std::uint64_t length) {
  std::array<std::uint8_t, 9> head{};
  if (length < 4 || !file.contains(offset, length) || !file.read(offset, std::span(head).first(3)) || head[0] != 0xFF ||
      head[1] != 0xD8 || head[2] != 0xFF) {
    return std::nullopt;
  }
  const std::uint64_t end = offset + length;
  // Only two bytes are skipped although three were checked: the third already belongs to the first
  // segment's marker.
  std::uint64_t pos = offset + 2;
  for (std::size_t n = 0; n < kMaxMarkers && end - pos >= 4; ++n) {
    if (!file.read(pos, std::span(head).first(4)) || head[0] != 0xFF) return std::nullopt;
    const std::uint8_t marker = head[1];
    // Extra FF bytes may pad a marker. One step turns FF FF C0 into FF C0 on the next round.
    if (marker == 0xFF) {
      pos += 1;
      continue;
    }
    const std::uint16_t size = be16(head, 2);
    // The size counts its own two bytes, so a smaller value cannot be right.
    if (size < 2) return std::nullopt;
    // SOF0..SOF15, but not DHT (C4), JPG (C8) or DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Size, precision, height and width take 7 bytes; with the marker that makes the 9 in head.
      if (size < 7 || end - pos < 9 || !file.read(pos, head)) return std::nullopt;
      // Height comes before width: FF C0 00 11 08 0B B8 0F A0 is 3000 high and 4000 wide.
      const int height = be16(head, 5);
      const int width = be16(head, 7);
      if (width == 0 || height == 0) return std::nullopt;
      return std::pair{width, height};
    }
    // Compressed data or the end of the image follows, so a frame header should have come earlier.
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;
    // The marker's two bytes are not part of size: a segment of size 16 moves pos by 18.
    pos += 2u + size;
  }
  return std::nullopt;
}

std::optional<JpegPreview> largest_jpeg_preview(ByteSource& file) {
  Candidates candidates;
  IfdScanner tiff(file, candidates);
  // CRW and X3F first: their signatures are sure, while a CRW's header
  // length could pass for a TIFF magic number.
  const auto maker = maker_jpegs(file);
  if (!maker.empty()) {
    for (const auto& range : maker) candidates.add(file, range.offset, range.length);
  } else if (tiff.header()) {
    // Once the header matches, the later readers are not tried, even if the scan finds no preview.
    tiff.run();
  } else if (auto jpeg = exif::detail::raf_jpeg(file)) {
    candidates.add(file, jpeg->offset, jpeg->length);
  } else {
    cr3_previews(file, candidates);
  }
  std::optional<JpegPreview> best;
  for (const auto& range : candidates.ranges) {
    auto size = jpeg_dimensions(file, range.offset, range.length);
    if (!size) continue;
    JpegPreview preview{range.offset, range.length, size->first, size->second};
    // Multiplied in 64 bits, since 65535 x 65535 does not fit an int.
    const auto pixels = [](const JpegPreview& p) { return std::uint64_t(p.width) * std::uint64_t(p.height); };
    // At equal pixels the longer JPEG wins; on a full tie the one found first stays.
    if (!best || pixels(preview) > pixels(*best) ||
        (pixels(preview) == pixels(*best) && preview.length > best->length)) {
      best = preview;
    }
  }
  return best;
}

}  // namespace tidelark::raw
