#pragma once

// Shared by the decoders' fuzz targets: our decoders read files, so each
// input is written to one scratch file of this process first.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "thumbnail/decode.hpp"

namespace tidelark::fuzz {

// In a folder of its own: thousands of writes a second right in /tmp flood
// whatever watches /tmp (a file chooser open there stops answering).
// Removed when the fuzzer exits.
inline const std::filesystem::path& scratch_file(const char* extension) {
  struct Scratch {
    std::filesystem::path folder, file;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  };
  static const Scratch scratch = [extension] {
    auto folder = std::filesystem::temp_directory_path() / ("tidelark-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return Scratch{folder, folder / (std::string("input.") + extension)};
  }();
  return scratch.file;
}

// Writes the input, decodes it with both size rules and checks what comes out.
template <class Decode>
int decode_input(const std::uint8_t* data, std::size_t size, const char* extension, Decode decode) {
  using namespace tidelark::thumbnail;
  const auto& path = scratch_file(extension);
  std::FILE* out = std::fopen(path.c_str(), "wbe");
  if (out == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) __builtin_trap();
  std::fclose(out);
  for (SizeRule rule : {exact_box_size, fit_box_size}) {
    auto decoded = decode(path, rule);
    if (!decoded) continue;
    // A picture always comes out within the box with its full pixel buffer.
    if (decoded->width < 1 || decoded->height < 1 || decoded->width > kBox || decoded->height > kBox ||
        decoded->pixels.size() != static_cast<std::size_t>(decoded->width) * decoded->height * 3) {
      __builtin_trap();
    }
  }
  return 0;
}

}  // namespace tidelark::fuzz
