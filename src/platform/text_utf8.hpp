#pragma once

// The one UTF-8 decoder: checks and lossy decoding for names and values read
// from files, and for the names the system gives.

#include <cstddef>
#include <string>
#include <string_view>

namespace tidelark::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `text[pos]` and moves `pos` past it. An invalid
// sequence gives U+FFFD and moves past its longest valid-looking start (at
// least one byte), so each broken part becomes one replacement character.
char32_t decode(std::string_view text, std::size_t& pos);

bool is_valid(std::string_view text);

// The whole text as code points, each broken part one U+FFFD, as above.
std::u32string decode_all(std::string_view text);

}  // namespace tidelark::utf8
