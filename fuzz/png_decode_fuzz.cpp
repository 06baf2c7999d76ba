// The PNG decode path (library and our scaling) on arbitrary bytes.

#include "image_decode_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tidelark::fuzz::decode_input(
      data, size, "png", [](const std::filesystem::path& file, tidelark::thumbnail::SizeRule rule) {
        // Text chunks seen on the way are read as the freedesktop cache step does.
        return tidelark::thumbnail::decode_png(file, rule, [](const std::map<std::string, std::string>& text) {
          return text.contains("Thumb::MTime") ? std::optional<bool>(true) : std::nullopt;
        });
      });
}
