// PNG: the eXIf chunk, or ImageMagick's raw profile in a tEXt, zTXt or iTXt
// chunk.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "utils/exif_container_readers.hpp"

namespace tidelark::exif::detail {
namespace {

std::optional<std::string> inflate_text(std::span<const std::uint8_t> input) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  std::array<char, 16384> chunk{};
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  int rc = Z_OK;
  // Z_OK means that more may follow. Each turn reuses the chunk and appends only what was written,
  // which is its size less avail_out.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - z.avail_out);
    // Checked after every chunk, so a small input that expands enormously is dropped at most one
    // chunk past the limit. The error code makes the test after the loop refuse the text.
    if (out.size() > kMaxInMemory) {
      rc = Z_MEM_ERROR;
      break;
    }
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input used up before the end
  }
  // Each way out of the loop passes here, which frees zlib's state.
  inflateEnd(&z);
  // Only a stream that reached its end counts; a truncated one leaves rc at Z_OK and is refused
  // with what it yielded so far.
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
    // The byte after the keyword is the compression method, and 0 (deflate) is the only one PNG
    // defines.
    if (rest.empty() || rest[0] != 0) return std::nullopt;
    return inflate_text(rest.subspan(1));
  }
  // iTXt: compression flag and method, then language and translated keyword.
  if (rest.size() < 2) return std::nullopt;
  const bool compressed = rest[0] != 0;
  // The method byte matters only when the flag says the text is compressed.
  if (compressed && rest[1] != 0) return std::nullopt;
  auto text = rest.subspan(2);
  // Each turn drops one zero-terminated string; an empty one is just its zero byte.
  for (int i = 0; i < 2; ++i) {
    auto end = std::find(text.begin(), text.end(), 0);
    if (end == text.end()) return std::nullopt;
    text = text.subspan(static_cast<std::size_t>(end - text.begin()) + 1);
  }
  return compressed ? inflate_text(text) : as_text(text);
}

}  // namespace

bool find_in_png(ByteSource& s, TiffBlock& block) {
  // The chunks start after the 8-byte signature, which locate_tiff_block has already matched.
  std::uint64_t pos = 8;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (!s.read(pos, head)) return false;
    const std::uint32_t length = be32(head);
    // PNG limits a chunk length to 31 bits, so a larger value means a broken file.
    if (length > 0x7FFFFFFFu) return false;
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    const std::uint64_t data = pos + 8;
    if (type == "IEND") return false;
    if (type == "eXIf") {
      // A chunk that runs past the end is refused here, since set_block would merely shorten it.
      if (!s.contains(data, length)) return false;
      return set_block_after_exif_head(s, data, length, block);
    }
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      // Only the keyword is read first; most text chunks are something else.
      std::array<std::uint8_t, 22> keyword{};
      // Keeps the peek inside a chunk shorter than the buffer, whose bytes would otherwise come
      // from the CRC and the next chunk.
      std::size_t peek = std::min<std::size_t>(keyword.size(), length);
      if (s.read(data, std::span(keyword).first(peek)) &&
          starts_with(std::span(keyword).first(peek), std::string_view("Raw profile type ", 17))) {
        auto bytes = s.read_vector(data, length, kMaxInMemory);
        if (!bytes) return false;
        if (auto text = raw_profile_text(type, *bytes)) {
          std::vector<std::uint8_t> decoded;
          // A profile that cannot be decoded does not end the search; the walk goes on to the next
          // chunk.
          if (decode_raw_profile(*text, decoded)) {
            // The decoded bytes may still carry the JPEG segment's head, and the TIFF header then
            // starts six bytes in.
            const std::size_t skip = starts_with(decoded, std::string_view("Exif\0\0", 6)) ? 6 : 0;
            return set_owned_block(std::move(decoded), skip, block);
          }
        }
      }
    }
    // The 13-byte chunk at position 8 puts the next one at 8 + 8 + 13 + 4 = 33.
    pos = data + length + 4;  // payload and CRC
  }
}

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
    // Tested at each digit, so the count cannot overflow and the reserve below stays bounded.
    if (count > kMaxInMemory) return false;
  }
  if (digits == 0 || count == 0) return false;
  // Two hex digits per byte: a count the text cannot hold is a lie.
  if (count > (text.size() - at) / 2) return false;
  // `out` is untouched when the count is refused, but may hold part of the bytes when the hex text
  // turns out bad.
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
  // The first digit of a pair waits here, with -1 meaning none: "4" then "9" gives 0x49. White
  // space leaves it alone, so a pair may be split by a line break.
  int high = -1;
  // Stops at the announced count, so whatever follows the last byte is not looked at.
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
  // False when the text ends early, for instance after half a pair.
  return out.size() == count;
}

}  // namespace tidelark::exif::detail
