// The Windows form of our decoders: one WIC path for every format; the codec
// comes from the file's content, the extension only chose the step.

#include <cstring>

#include "thumbnail/decode.hpp"
#include "thumbnail/windows/wic.hpp"

namespace tidelark::thumbnail {
namespace {

// The tEXt chunks of a PNG, read without decoding it (WIC keeps them in its
// metadata, but not under every system's codec the same way).
std::map<std::string, std::string> png_text(std::span<const std::uint8_t> png) {
  std::map<std::string, std::string> text;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                 (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    if (length > png.size() - at - 12) break;
    const char* type = reinterpret_cast<const char*>(png.data() + at + 4);
    if (std::memcmp(type, "tEXt", 4) == 0) {
      const std::string chunk(reinterpret_cast<const char*>(png.data() + at + 8), length);
      const std::size_t split = chunk.find('\0');
      if (split != std::string::npos) text.emplace(chunk.substr(0, split), chunk.substr(split + 1));
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return text;
}

}  // namespace

Decoded decode_jpeg(const std::filesystem::path& file, SizeRule rule) { return wic::decode_file(file, rule); }

Decoded decode_jpeg(std::span<const std::uint8_t> bytes, SizeRule rule) { return wic::decode(bytes, rule); }

Decoded decode_png(const std::filesystem::path& file, SizeRule rule, const PngTextCheck& accept) {
  auto bytes = read_whole_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  if (accept && !accept(png_text(*bytes)).value_or(false)) return std::unexpected(std::string("PNG text refused"));
  return wic::decode(*bytes, rule);
}

Decoded decode_png(std::span<const std::uint8_t> bytes, SizeRule rule) { return wic::decode(bytes, rule); }

Decoded decode_webp(const std::filesystem::path& file, SizeRule rule) { return wic::decode_file(file, rule); }

Decoded decode_webp(std::span<const std::uint8_t> bytes, SizeRule rule) { return wic::decode(bytes, rule); }

Decoded decode_gif(const std::filesystem::path& file, SizeRule rule) { return wic::decode_file(file, rule); }

Decoded decode_gif(std::span<const std::uint8_t> bytes, SizeRule rule) { return wic::decode(bytes, rule); }

Decoded decode_tiff(const std::filesystem::path& file, SizeRule rule) { return wic::decode_file(file, rule); }

Decoded decode_tiff(std::span<const std::uint8_t> bytes, const std::filesystem::path&, SizeRule rule) {
  return wic::decode(bytes, rule);
}

}  // namespace tidelark::thumbnail
