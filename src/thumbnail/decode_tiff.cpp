/*
 * Decodes the first page of a TIFF through libtiff's RGBA interface and scales it. The page is
 * first unpacked whole into 32-bit pixels, then each row is packed to three bytes and pushed to
 * the resampler. Errors libtiff reports through its handler are collected in a string local to the
 * call, so calls share no error state.
 */
#include <cstdarg>
#include <cstdio>
#include <memory>

#include <tiffio.h>

#include "platform/os_error.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// Keeps the first error libtiff reports for this file; warnings stay quiet.
int on_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto* text = static_cast<std::string*>(user_data);
  if (text->empty()) {
    char buffer[512];
    // Longer messages are cut to fit the buffer, terminator included.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *text = buffer;
  }
  // Nonzero tells libtiff the message is handled, so its global handler is not called as well.
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Decoded decode_tiff(const std::filesystem::path& path, SizeRule rule) {
  // libtiff's own open error would not say why; ask the system first.
  {
    std::unique_ptr<FILE, int (*)(FILE*)> probe(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!probe) return std::unexpected(platform::last_os_error_text());
  }
  // Declared before the TIFF handle so that it is destroyed after it: TIFFClose may still report
  // into this string.
  std::string error;
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
  if (!options) return std::unexpected(std::string("out of memory"));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kDecodeLimit));
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpenExt(path.c_str(), "r", options.get()), &TIFFClose);
  auto failure = [&error](const char* fallback) {
    return std::unexpected(error.empty() ? std::string(fallback) : error);
  };
  if (!tiff) return failure("not a TIFF file");

  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), message)) return std::unexpected(std::string(message));
  TIFFRGBAImage image{};
  // The 0 asks libtiff not to stop at read errors, so a damaged strip need not cost the whole
  // page.
  if (!TIFFRGBAImageBegin(&image, tiff.get(), 0, message)) return std::unexpected(std::string(message));
  // Declared after `tiff`, so the image state is released before the file closes, on early returns
  // too.
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, &TIFFRGBAImageEnd);
  // Rows as stored: the EXIF step turns the picture by its Orientation tag.
  image.req_orientation = image.orientation;
  const Size source{static_cast<int>(image.width), static_cast<int>(image.height)};
  // Widths above the int range turn negative in the cast and are caught here. The limit counts
  // four bytes per pixel, the size of the raster allocated next.
  if (source.width <= 0 || source.height <= 0 || !within_decode_limit(image.width, image.height, 4)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(source.width) * source.height);
  if (!TIFFRGBAImageGet(&image, raster.data(), image.width, image.height)) return failure("TIFF decoding failed");

  AreaResampler resampler(source, rule(source));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(source.width) * 3);
  for (int y = 0; y < source.height; ++y) {
    const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * source.width;
    for (int x = 0; x < source.width; ++x) {
      // The macros take the channels out of the packed pixel; its alpha is dropped.
      row[x * 3] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
      row[x * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
      row[x * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
    }
    resampler.push_row(row.data(), 3);
  }
  return resampler.finish();
}

}  // namespace tidelark::thumbnail
