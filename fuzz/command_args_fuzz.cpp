// Argument decoding of every command that does no I/O beyond the settings
// file: arbitrary JSON must give a result or an error text, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
  Json args = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  AppContext context{manager(), [](int) {}};
  for (const auto& [name, spec] : table.all()) {
    auto result = run_command(spec, args, context);
    if (!result && result.error().empty()) __builtin_trap();
  }
  return 0;
}
