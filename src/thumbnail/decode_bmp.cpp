// Windows and OS/2 bitmaps. Every size and offset comes from the file, so each
// is checked against the data before use; the pixel buffer is bounded by
// kDecodeLimit.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"
#include "utils/byte_order.hpp"

namespace tidelark::thumbnail {
namespace {

// Codes of the compression field at offset 30. A 12-byte core header has no such field and keeps
// kRgb; read_header refuses codes not listed here.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// A view of the file that does not own its bytes, so the caller's buffer must outlive it. at() and
// span() check nothing themselves: a range has to pass has() first.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool has(std::uint64_t offset, std::uint64_t length) const {
    // Subtracting instead of adding keeps a huge offset plus length from wrapping round. With 100
    // bytes, offset 90 and length 20 fail because 20 > 100 - 90.
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  std::uint16_t u16(std::size_t at) const { return le16(data_, at); }
  std::uint32_t u32(std::size_t at) const { return le32(data_, at); }
  std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
  const std::uint8_t* at(std::size_t offset) const { return data_.data() + offset; }
  // `length` bytes from `offset`, which the caller has checked with has().
  std::span<const std::uint8_t> span(std::uint64_t offset, std::uint64_t length) const {
    return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  std::size_t size() const { return data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
};

// One colour channel of a bit-field pixel, widened or narrowed to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    // For mask 0x7c00 the shift is 10 and five bits remain, so max is 31.
    shift = std::countr_zero(mask);
    int bits = std::popcount(mask >> shift);
    // A full 32-bit mask is set apart because shifting a 32-bit value by 32 is undefined.
    max = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    // Masks with gaps can give values above `max`.
    std::uint64_t value = std::min<std::uint64_t>((pixel & mask) >> shift, max);
    // Scales 0..max to 0..255, rounded to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The
    // product needs 64 bits for wide masks, and max is not zero here because an empty mask has
    // already returned.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
};

// What read_header found. Once it returns, width and height are positive and top_down alone tells
// the row order. The palette serves depths up to 8 bits, the channels 16 and 32.
struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive: rows stored bottom up
  bool top_down = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::array<Channel, 3> channels;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::uint64_t pixel_offset = 0;
};

std::unexpected<std::string> fault(const char* text) { return std::unexpected(std::string(text)); }

std::expected<Header, std::string> read_header(const Bytes& in) {
  if (!in.has(0, 18) || in.at(0)[0] != 'B' || in.at(0)[1] != 'M') return fault("not a BMP file");
  Header h;
  h.pixel_offset = in.u32(10);
  const std::uint32_t info_size = in.u32(14);
  // This one check covers the fixed fields read below: a core header ends at byte 26, a 40-byte
  // one at byte 54.
  if (info_size < 12 || !in.has(14, info_size)) return fault("truncated BMP header");
  std::size_t palette_at = 14 + static_cast<std::size_t>(info_size);
  std::size_t palette_entry = 4;
  std::uint32_t colors_used = 0;
  if (info_size == 12) {  // OS/2 1.x core header
    h.width = in.u16(18);
    h.height = in.u16(20);
    if (in.u16(22) != 1) return fault("BMP planes must be 1");
    h.bits = in.u16(24);
    // Core header palettes hold three bytes per colour, without the fourth padding byte of later
    // headers.
    palette_entry = 3;
  } else {
    if (info_size < 40) return fault("unsupported BMP header");
    h.width = in.i32(18);
    h.height = in.i32(22);
    if (in.u16(26) != 1) return fault("BMP planes must be 1");
    h.bits = in.u16(28);
    h.compression = in.u32(30);
    colors_used = in.u32(46);
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
      // Masks follow a plain info header, or sit inside a larger one.
      const std::size_t masks_at = 54;
      if (!in.has(masks_at, 12)) return fault("truncated BMP header");
      for (int c = 0; c < 3; ++c) h.channels[c] = Channel(in.u32(masks_at + 4 * static_cast<std::size_t>(c)));
      // After a 40-byte header the masks lie between header and palette, so the palette start
      // moves past them: three masks take 12 bytes, four take 16.
      if (info_size == 40) palette_at += h.compression == kAlphaBitfields ? 16 : 12;
    }
  }
  if (h.height < 0) {
    h.top_down = true;
    // Height is held in 64 bits, so even the lowest 32-bit value can be negated without overflow.
    h.height = -h.height;
  }
  if (h.width <= 0 || h.height <= 0) return fault("BMP has no pixels");
  // Has to come before decode_bmp narrows the sizes to int and allocates rows or a canvas from
  // them.
  if (!within_decode_limit(h.width, h.height, 3) || !within_pixel_budget(h.width, h.height)) {
    return fault("image is too large to decode");
  }

  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (rle && h.top_down) return fault("top-down BMP cannot be run-length encoded");
  if ((h.compression == kRle8 && h.bits != 8) || (h.compression == kRle4 && h.bits != 4)) {
    return fault("BMP compression does not match its depth");
  }
  if ((h.compression == kBitfields || h.compression == kAlphaBitfields) && h.bits != 16 && h.bits != 32) {
    return fault("BMP bit fields need 16 or 32 bits per pixel");
  }
  if (h.compression != kRgb && !rle && h.compression != kBitfields && h.compression != kAlphaBitfields) {
    return fault("unsupported BMP compression");
  }
  switch (h.bits) {
    case 1:
    case 4:
    case 8: {
      // Zero colours used means a full palette, so 4 bits give 16 entries. A larger claim is cut
      // to what the depth can index.
      std::uint64_t count = colors_used != 0 ? colors_used : (1u << h.bits);
      if (count > (1u << h.bits)) count = 1u << h.bits;
      if (!in.has(palette_at, count * palette_entry)) return fault("truncated BMP palette");
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* p = in.at(palette_at + i * palette_entry);
        // Stored as blue, green, red; kept as red, green, blue.
        h.palette.push_back({p[2], p[1], p[0]});
      }
      break;
    }
    case 16:
      // Without masks, 16-bit pixels hold five bits per channel and the top bit is ignored.
      if (h.compression == kRgb) h.channels = {Channel(0x7c00), Channel(0x03e0), Channel(0x001f)};
      break;
    case 24:
      break;
    case 32:
      if (h.compression == kRgb) h.channels = {Channel(0xff0000), Channel(0x00ff00), Channel(0x0000ff)};
      break;
    default:
      return fault("unsupported BMP bit depth");
  }
  // decode_bmp relies on this when it subtracts pixel_offset from the file size, which would
  // otherwise wrap.
  if (h.pixel_offset >= in.size()) return fault("truncated BMP pixel data");
  return h;
}

// A palette may be shorter than the depth allows, so pixels can name colours it lacks; those come
// out black.
std::array<std::uint8_t, 3> palette_color(const Header& h, unsigned index) {
  return index < h.palette.size() ? h.palette[index] : std::array<std::uint8_t, 3>{0, 0, 0};
}

// One stored row as RGB.
void unpack_row(const Header& h, std::span<const std::uint8_t> in, std::uint8_t* out) {
  for (std::int64_t x = 0; x < h.width; ++x) {
    std::uint8_t* px = out + x * 3;
    std::array<std::uint8_t, 3> rgb{};
    switch (h.bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        rgb = palette_color(h, (in[x / 8] >> (7 - x % 8)) & 1);
        break;
      case 4:
        rgb = palette_color(h, (in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xf);
        break;
      case 8:
        rgb = palette_color(h, in[x]);
        break;
      case 16: {
        const std::uint32_t v = le16(in, static_cast<std::size_t>(x) * 2);
        rgb = {h.channels[0](v), h.channels[1](v), h.channels[2](v)};
        break;
      }
      case 24:
        rgb = {in[x * 3 + 2], in[x * 3 + 1], in[x * 3]};
        break;
      case 32: {
        const std::uint32_t v = le32(in, static_cast<std::size_t>(x) * 4);
        rgb = {h.channels[0](v), h.channels[1](v), h.channels[2](v)};
        break;
      }
      default:  // depths were checked with the header
        break;
    }
    std::memcpy(px, rgb.data(), 3);
  }
}

// Run-length encoded pixels into a canvas (bottom-up rows); what the runs
// leave out stays black.
std::expected<RgbImage, std::string> decode_rle(const Header& h, const Bytes& in) {
  RgbImage canvas(static_cast<int>(h.width), static_cast<int>(h.height));
  const bool four = h.compression == kRle4;
  // The canvas has its top row at 0, so the first stored row goes to the last canvas row and y
  // counts down.
  std::int64_t x = 0, y = h.height - 1;
  std::size_t pos = h.pixel_offset;
  // Pixels past the right edge are counted but not drawn. A long run does not wrap; only an end of
  // line or a move changes the row.
  auto put = [&](unsigned index) {
    if (x < h.width && y >= 0)
      std::memcpy(canvas.at(static_cast<int>(x), static_cast<int>(y)), palette_color(h, index).data(), 3);
    ++x;
  };
  while (y >= 0) {
    if (!in.has(pos, 2)) return canvas;  // a missing end marker just ends the picture
    const std::uint8_t count = in.at(pos)[0], value = in.at(pos)[1];
    pos += 2;
    if (count > 0) {
      // With 4 bits the two halves of the byte alternate: count 5 with value 0x12 paints 1, 2, 1,
      // 2, 1.
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0xf) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      --y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move right and up
      if (!in.has(pos, 2)) return fault("truncated BMP run");
      x += in.at(pos)[0];
      y -= in.at(pos)[1];
      pos += 2;
    } else {  // `value` literal pixels, padded to a whole word
      // Five literal pixels take 3 bytes at 4 bits and 5 bytes at 8 bits.
      const std::size_t bytes = four ? (value + 1u) / 2 : value;
      if (!in.has(pos, bytes)) return fault("truncated BMP run");
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = in.at(pos)[four ? i / 2 : i];
        put(four ? (i % 2 == 0 ? b >> 4 : b & 0xf) : b);
      }
      // Rounds up to an even count, so 3 bytes advance by 4. A step past the end is caught by the
      // check at the top of the loop.
      pos += (bytes + 1) / 2 * 2;
    }
  }
  return canvas;
}

}  // namespace

Decoded decode_bmp(std::span<const std::uint8_t> data, SizeRule rule) {
  const Bytes in(data);
  auto header = read_header(in);
  if (!header) return std::unexpected(header.error());
  const Header& h = *header;
  const Size source{static_cast<int>(h.width), static_cast<int>(h.height)};

  if (h.compression == kRle8 || h.compression == kRle4) {
    // Two bytes of runs paint at most 255 pixels; a tiny file claiming a huge
    // picture would only make us fill a canvas with black.
    if (static_cast<std::uint64_t>(h.width) * h.height > (in.size() - h.pixel_offset) * 256) {
      return fault("BMP run-length data too short for its size");
    }
    // Runs can skip about the picture, so a whole canvas is filled before scaling; uncompressed
    // rows below are scaled one at a time.
    auto canvas = decode_rle(h, in);
    if (!canvas) return std::unexpected(canvas.error());
    return resample(*canvas, rule(source));
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes, and (120 + 31) / 32 * 4 gives
  // 16.
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32 * 4;
  // Covers all rows at once, which is what lets the loop call span() without a check per row.
  if (!in.has(h.pixel_offset, stride * h.height)) return fault("truncated BMP pixel data");
  AreaResampler resampler(source, rule(source));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(h.width) * 3);
  for (std::int64_t y = 0; y < h.height; ++y) {
    // The resampler gets rows from the top down, so a bottom-up file is read from its last stored
    // row: with height 3, y = 0 reads row 2.
    const std::int64_t stored = h.top_down ? y : h.height - 1 - y;
    unpack_row(h, in.span(h.pixel_offset + stored * stride, stride), row.data());
    resampler.push_row(row.data(), 3);
  }
  return resampler.finish();
}

Decoded decode_bmp(const std::filesystem::path& path, SizeRule rule) {
  auto data = read_whole_file(path);
  if (!data) return std::unexpected(data.error());
  return decode_bmp(std::span<const std::uint8_t>(*data), rule);
}

}  // namespace tidelark::thumbnail
