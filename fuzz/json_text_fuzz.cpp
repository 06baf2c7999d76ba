// The bounded JSON reader against the library's parser on arbitrary bytes:
// the same value, kind for kind, or both refuse. Only the nesting bound may
// refuse what the library reads, and a NUL byte, where the library stops
// reading and ignores the rest.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_read.hpp"
#include "support/json_same.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ours = json::parse_bounded(text);
  const json::Json theirs = json::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  const bool theirs_read = !theirs.is_discarded();
  if (ours) {
    if (!theirs_read || !test::same_json(*ours, theirs)) __builtin_trap();
    return 0;
  }
  if (ours.error().text.empty()) __builtin_trap();
  switch (ours.error().kind) {
    case json::ParseFault::Kind::Syntax:
      if (theirs_read && text.find('\0') == std::string_view::npos) __builtin_trap();
      break;
    case json::ParseFault::Kind::TooDeep:
      if (theirs_read && test::json_depth(theirs) <= json::kMaxDepth) __builtin_trap();
      break;
    case json::ParseFault::Kind::TooLarge:
      // A fuzz input is far too short to cost 128 MiB.
      __builtin_trap();
  }
  return 0;
}
