#pragma once

// Decoders for the formats we thumbnail ourselves. Each one reads a file,
// scales the picture to rule(its size) on the way, and answers the scaled
// picture or the decoder's error text.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

using Decoded = std::expected<RgbImage, std::string>;

// Chooses the decoder by the lower-case extension (jpg, jpeg, png, webp, gif,
// bmp, tiff, tif).
Decoded decode_image(const std::filesystem::path& file, std::string_view ext, SizeRule rule);
// The same from the whole file's bytes, already read from `file`.
Decoded decode_image(std::span<const std::uint8_t> bytes, const std::filesystem::path& file, std::string_view ext,
                     SizeRule rule);

// Huffman coding spends at least a bit or two on every 8x8 block, so a JPEG
// stream that declares more pixels per byte than this is cut off or broken:
// it is refused rather than decoded as grey at the cost of a whole picture.
inline constexpr std::uint64_t kJpegPixelsPerByte = 1024;

// JPEG, through libjpeg's DCT-domain scaling: a large photo is decoded at the
// smallest of 1/8 .. 8/8 that still covers the target size.
Decoded decode_jpeg(const std::filesystem::path& file, SizeRule rule);
// The same from bytes in memory (a preview inside a RAW file).
Decoded decode_jpeg(std::span<const std::uint8_t> bytes, SizeRule rule);

// PNG. `accept`, when given, sees the text chunks read so far and decides
// (true or false) or asks to be called again (nullopt) once the chunks after
// the pixel data are read too; nullopt then counts as false.
using PngTextCheck = std::function<std::optional<bool>(const std::map<std::string, std::string>& text)>;
Decoded decode_png(const std::filesystem::path& file, SizeRule rule, const PngTextCheck& accept = {});
Decoded decode_png(std::span<const std::uint8_t> bytes, SizeRule rule);

// WebP (the first frame of an animation).
Decoded decode_webp(const std::filesystem::path& file, SizeRule rule);
Decoded decode_webp(std::span<const std::uint8_t> bytes, SizeRule rule);

// GIF (the first frame, on its logical screen).
Decoded decode_gif(const std::filesystem::path& file, SizeRule rule);
Decoded decode_gif(std::span<const std::uint8_t> bytes, SizeRule rule);

// TIFF (the first page), in storage order: the Orientation tag is left to
// the EXIF step.
Decoded decode_tiff(const std::filesystem::path& file, SizeRule rule);
// The same from bytes in memory; `name` is the file's, for the decoder's words.
Decoded decode_tiff(std::span<const std::uint8_t> bytes, const std::filesystem::path& name, SizeRule rule);

// BMP: our own bounded parser of Windows and OS/2 bitmaps.
Decoded decode_bmp(const std::filesystem::path& file, SizeRule rule);
Decoded decode_bmp(std::span<const std::uint8_t> data, SizeRule rule);

// A source picture opened for a decoder: regular files only (a FIFO or device
// named like a photo is refused, never waited on), close-on-exec.
struct SourceStream {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream;
  std::uint64_t size = 0;  // when it was opened
  std::FILE* get() const { return stream.get(); }
};
std::expected<SourceStream, std::string> open_source_stream(const std::filesystem::path& file);

// The whole file, or the system's error text; refuses files above `limit`.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& file,
                                                                      std::uint64_t limit = kDecodeLimit);

}  // namespace tidelark::thumbnail
