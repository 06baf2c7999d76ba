// Argument decoding of every command that does no I/O beyond the settings
// file: arbitrary JSON must give a result or an error text, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"

namespace {

tidelark::ConfigManager& manager() {
  // Saves go to a throwaway folder.
  static std::string dir = [] {
    std::string pattern = "/tmp/tidelark-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static tidelark::ConfigManager m(dir + "/config.json");
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  static CommandTable table = [] {
    CommandTable t;
    register_config_commands(t);
    register_app_commands(t);
    return t;
  }();
  // Read as the front doors read it: within the nesting and memory bounds.
  auto args = read_call_args(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) {
    if (args.error().text.empty()) __builtin_trap();
    return 0;
  }
  AppContext context{manager(), [](int) {}};
  for (const auto& [name, spec] : table.all()) {
    auto result = run_command(spec, args->object, context, &args->duplicates);
    if (!result && result.error().empty()) __builtin_trap();
  }
  return 0;
}
