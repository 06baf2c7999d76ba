/*
 * Converts paths between percent-encoded and plain form, leaving '/' as the separator in both
 * directions.
 */
#include "lib/web/url_decode.hpp"

#include "platform/percent_decode.hpp"

namespace tidelark::web {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> decode_url_path(std::string_view encoded_path) {
  std::string out;
  out.reserve(encoded_path.size());
  size_t start = 0;
  while (true) {
    size_t slash = encoded_path.find('/', start);
    auto segment = encoded_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    auto decoded = platform::percent_decode(segment);
    // Splitting comes before decoding, so a separator found here was escaped or is a backslash:
    // "a%2Fb" is one segment that decodes to "a/b" and is refused, while "a/b" passes as two.
    if (!decoded || decoded->find_first_of("/\\") != std::string::npos) return std::nullopt;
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
  for (unsigned char c : path) {
    if (unreserved(c) || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a space, 0x20, becomes "%20". The loop's unsigned char keeps bytes above
      // 0x7F from giving a negative index.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace tidelark::web
