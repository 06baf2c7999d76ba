// The WEBP decode path (library and our scaling) on arbitrary bytes.

#include "image_decode_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tidelark::fuzz::decode_input(data, size, "webp",
                                      [](const std::filesystem::path& file, tidelark::thumbnail::SizeRule rule) {
                                        return tidelark::thumbnail::decode_webp(file, rule);
                                      });
}
