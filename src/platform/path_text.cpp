#include "platform/path_text.hpp"

#include <cstdint>

namespace tidelark::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes the sequence led by `lead` has, and the allowed range of its
// second byte (which rules out overlong forms, surrogates and values past
// U+10FFFF); 0 for a byte that cannot start a sequence.
struct Lead {
  int length;
  std::uint8_t low;
  std::uint8_t high;
};

Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    Lead lead = lead_of(b);
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a sequence that breaks off is
    // replaced as a whole and the breaking byte starts afresh.
    size_t taken = 1;
    while (static_cast<int>(taken) < lead.length && i + taken < bytes.size()) {
      auto c = static_cast<std::uint8_t>(bytes[i + taken]);
      std::uint8_t low = taken == 1 ? lead.low : 0x80;
      std::uint8_t high = taken == 1 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      ++taken;
    }
    if (static_cast<int>(taken) == lead.length) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

}  // namespace tidelark::platform
