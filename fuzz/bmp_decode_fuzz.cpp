// Our BMP decoder on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "thumbnail/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark::thumbnail;
  for (SizeRule rule : {exact_box_size, fit_box_size}) {
    auto decoded = decode_bmp(std::span<const std::uint8_t>(data, size), rule);
    if (!decoded) continue;
    // A picture always comes out within the box with its full pixel buffer.
    if (decoded->width < 1 || decoded->height < 1 || decoded->width > kBox || decoded->height > kBox ||
        decoded->pixels.size() != static_cast<std::size_t>(decoded->width) * decoded->height * 3) {
      __builtin_trap();
    }
  }
  return 0;
}
