// The JPEG decode path (libjpeg-turbo, its DCT scaling and our resampling)
// on arbitrary bytes, from a file and from memory.

#include <span>

#include "image_decode_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (auto rule : {tidelark::thumbnail::exact_box_size, tidelark::thumbnail::fit_box_size}) {
    (void)tidelark::thumbnail::decode_jpeg(std::span<const std::uint8_t>(data, size), rule);
  }
  return tidelark::fuzz::decode_input(data, size, "jpg",
                                      [](const std::filesystem::path& file, tidelark::thumbnail::SizeRule rule) {
                                        return tidelark::thumbnail::decode_jpeg(file, rule);
                                      });
}
