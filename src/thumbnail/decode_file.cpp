/*
 * Opens source pictures, reads them whole and picks a decoder by extension. Both decode_image
 * overloads know the same formats, one working from a path and one from bytes already read.
 * Extensions are compared as given, so they must arrive in lower case and without a dot.
 */
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/kinds.hpp"

namespace tidelark::thumbnail {

std::expected<SourceStream, std::string> open_source_stream(const std::filesystem::path& file) {
  auto opened = platform::ReadOnlyFile::open_regular(file);
  if (!opened) return std::unexpected(opened.error());
  // Asked before release_as_stream hands the open file over to the stream.
  const std::uint64_t size = opened->size();
  SourceStream source{{opened->release_as_stream(), &std::fclose}, size};
  if (!source.stream) return std::unexpected(platform::last_os_error_text());
  return source;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& file,
                                                                      std::uint64_t limit) {
  auto opened = open_source_stream(file);
  if (!opened) return std::unexpected(opened.error());
  auto& in = *opened;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, in.get());
    if (got > 0) {
      // Tested before the bytes are added, so the data never grows beyond the limit, even if the
      // file grows while being read. A file of exactly `limit` bytes passes.
      if (data.size() + got > limit) return std::unexpected(std::string("file is too large"));
      data.insert(data.end(), chunk, chunk + got);
    }
    // A short read means the end or an error, and only ferror tells them apart. A file of exactly
    // 65536 bytes takes a second round that reads nothing.
    if (got < sizeof chunk) {
      if (std::ferror(in.get())) return std::unexpected(platform::last_os_error_text());
      return data;
    }
  }
}

Decoded decode_image(const std::filesystem::path& file, std::string_view ext, SizeRule rule) {
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(file, rule);
  if (ext == "png") return decode_png(file, rule);
  if (ext == "webp") return decode_webp(file, rule);
  if (ext == "gif") return decode_gif(file, rule);
  if (ext == "bmp") return decode_bmp(file, rule);
  if (ext == "tif" || ext == "tiff") return decode_tiff(file, rule);
  return std::unexpected("unsupported image format: " + std::string(ext));
}

Decoded decode_image(std::span<const std::uint8_t> bytes, const std::filesystem::path& file, std::string_view ext,
                     SizeRule rule) {
  // An empty file goes to the file's decoder, whose words for it users know.
  if (bytes.empty()) return decode_image(file, ext, rule);
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(bytes, rule);
  if (ext == "png") return decode_png(bytes, rule);
  if (ext == "webp") return decode_webp(bytes, rule);
  if (ext == "gif") return decode_gif(bytes, rule);
  if (ext == "bmp") return decode_bmp(bytes, rule);
  if (ext == "tif" || ext == "tiff") return decode_tiff(bytes, file, rule);
  // An unknown extension ends in the path overload's error text, so both overloads answer alike.
  return decode_image(file, ext, rule);
}

}  // namespace tidelark::thumbnail
