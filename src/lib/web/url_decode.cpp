/*
 * Converts between percent-encoded URL text and raw bytes. Both decoders share percent_decode, and
 * decode_url_path adds the split at slashes that lets it tell a real separator from an escaped
 * one. Bytes are not checked to be valid UTF-8.
 */
#include "lib/web/url_decode.hpp"

namespace tidelark::web {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two digits must follow: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes and
      // gives 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      // Skips the two digits; the loop's own step skips the '%'.
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> decode_url_path(std::string_view encoded_path) {
  std::string out;
  out.reserve(encoded_path.size());
  size_t start = 0;
  while (true) {
    size_t slash = encoded_path.find('/', start);
    auto segment = encoded_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    auto decoded = percent_decode(segment);
    // The check runs after decoding, when any slash left must have come from an escape: "a%2Fb" is
    // refused, "a/b" is not. The explicit length 3 keeps the NUL in the searched set. Decoding
    // happens once, so "%252F" becomes the text "%2F".
    if (!decoded || decoded->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
    out += *decoded;
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string encode_url_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // Unsigned bytes keep c >> 4 within 0 to 15; "/a b" becomes "/a%20b", and the UTF-8 byte 0xC3
  // becomes "%C3".
  for (unsigned char c : path) {
    if (unreserved(c) || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace tidelark::web
