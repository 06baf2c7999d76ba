// The settings file reader on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/app_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = tidelark::parse_config_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed) {
    // What was read must survive a save and a reload unchanged.
    auto again = tidelark::parse_config_text(tidelark::to_file_text(*parsed));
    if (!again || !(*again == *parsed)) __builtin_trap();
  }
  return 0;
}
