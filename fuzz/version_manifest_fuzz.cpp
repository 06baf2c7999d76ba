// The update manifest as served (outside input) on arbitrary bytes: an answer
// or an error text, never a throw, and an answer is the JSON value served.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/update_actions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto answer = tidelark::updates::manifest_answer(body);
  if (answer) {
    // What the page receives reads back as the same value.
    auto again = tidelark::updates::manifest_answer(tidelark::json::dump(*answer));
    // (A number too large for a double is sent as null, both times.)
    if (!again || tidelark::json::dump(*again) != tidelark::json::dump(*answer)) __builtin_trap();
  } else if (!answer.error().starts_with("JSON 解析失败: ")) {
    __builtin_trap();
  }
  return 0;
}
