// The installer's file name taken from a download address (outside input):
// whatever the address, an accepted name stays a plain file directly inside
// the update folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/update_actions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view url(reinterpret_cast<const char*>(data), size);
  auto name = tidelark::updates::installer_file_name(url);
  if (!name) return 0;
  if (name->empty() || *name == "." || *name == ".." ||
      name->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    std::abort();
  }
  auto inside = std::filesystem::path("/updates") / *name;
  if (inside.parent_path() != "/updates" || inside.filename() != *name) std::abort();
  return 0;
}
