/*
 * Makes the token, writes it into the page as a meta tag and compares a given token with the
 * expected one.
 */
#include "lib/web/ipc_token.hpp"

#include <random>

namespace tidelark::web {

std::string make_token() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;  // the kernel's random source on Linux
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Each word gives four bytes, lowest first, so 0x12345678 adds "78563412"; four words make the
    // 32 digits.
    auto word = random();
    for (int j = 0; j < 4; ++j) {
      token += kHex[(word >> 4) & 0xF];
      token += kHex[word & 0xF];
      word >>= 8;
    }
  }
  return token;
}

bool same_token(std::string_view given, std::string_view expected) {
  // An empty expected token matches nothing, not even an empty given one.
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

std::string with_token_meta(std::string_view html, std::string_view token) {
  std::string meta = "<meta name=\"tidelark-ipc-token\" content=\"" + std::string(token) + "\">";
  std::string page(html);
  auto head = page.find("<head>");
  if (head == std::string::npos) return meta + page;
  // 6 is the length of "<head>".
  page.insert(head + 6, meta);
  return page;
}

}  // namespace tidelark::web
