/*
 * Decodes UTF-8 one code point at a time: lead_of gives the sequence length and the range of the
 * second byte, and decode checks and gathers the rest. decode_all and is_valid both loop over
 * decode, which needs pos to be inside the text.
 */
#include "platform/text_utf8.hpp"

#include <cstdint>

namespace tidelark::utf8 {
namespace {

// The allowed range of the byte after a lead byte; the rest are 80..BF.
struct Lead {
  int length;  // 0: never a lead byte
  std::uint8_t second_low, second_high;
  char32_t bits;
};

Lead lead_of(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0, b};
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
  if (b == 0xE0) return {3, 0xA0, 0xBF, 0};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
  // Stopping at 9F keeps out the surrogates U+D800 to U+DFFF.
  if (b == 0xED) return {3, 0x80, 0x9F, 0x0D};
  if (b == 0xF0) return {4, 0x90, 0xBF, 0};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
  // Stopping at 8F keeps the result at or below U+10FFFF.
  if (b == 0xF4) return {4, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

}  // namespace

char32_t decode(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  Lead lead = lead_of(byte(pos));
  ++pos;
  if (lead.length == 0) return kReplacement;
  char32_t cp = lead.bits;
  for (int i = 1; i < lead.length; ++i) {
    if (pos >= text.size()) return kReplacement;
    std::uint8_t b = byte(pos);
    std::uint8_t low = i == 1 ? lead.second_low : 0x80;
    std::uint8_t high = i == 1 ? lead.second_high : 0xBF;
    // The offending byte is not consumed: E2 41 gives one U+FFFD, and the next call decodes 41 as
    // "A".
    if (b < low || b > high) return kReplacement;
    // E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

std::u32string decode_all(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decode(text, pos));
  return out;
}

bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t start = pos;
    // U+FFFD may really be in the text, so only its exact three bytes pass; a cut-off four-byte
    // sequence can also span three.
    if (decode(text, pos) == kReplacement && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
  }
  return true;
}

}  // namespace tidelark::utf8
