/*
 * Decodes %XX escapes in one pass, the caller's options deciding whether a bad escape is kept or
 * refuses the whole text.
 */
#include "platform/percent_decode.hpp"

namespace tidelark::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, PercentDecoding how) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4", 0 + 2 < 2 fails and both values stay -1.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        const int byte = high * 16 + low;
        if (byte == 0 && !how.allow_nul) return std::nullopt;
        out += static_cast<char>(byte);
        i += 2;
        continue;
      }
      if (!how.keep_malformed) return std::nullopt;
      // Only the '%' is copied and the scan goes on right after it, so "%%41" gives "%A".
      out += c;
    } else if (c == '+' && how.plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tidelark::platform
