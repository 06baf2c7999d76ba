// The cache's JPEG through libjpeg-turbo, into memory.

#include <csetjmp>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "thumbnail/encode.hpp"
#include "thumbnail/linux/jpeg_errors.hpp"

namespace tidelark::thumbnail {
namespace {

// Everything libjpeg may longjmp out of, with nothing to destroy on the way.
bool compress(jpeg_compress_struct& info, JpegErrors& err, const RgbImage& image, unsigned char** out,
              unsigned long* out_size, std::string_view comment) {
  // An error in a libjpeg call below lands here and becomes false, so the caller must have
  // installed the handlers in `info.err` first.
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, out_size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also reset the
  // quality tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // libjpeg takes extra markers only between the start and the first scanline. The caller has
  // already bounded the length.
  if (!comment.empty()) {
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      static_cast<unsigned>(comment.size()));
  }
  // jpeg_write_scanlines advances next_scanline itself, which ends the loop.
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(image.at(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, std::string_view comment) {
  if (image.width <= 0 || image.height <= 0) return std::unexpected(std::string("empty image"));
  if (comment.size() > kMaxJpegComment) return std::unexpected(std::string("comment too long"));
  JpegErrors err;
  // Kept outside compress, so that its state outlives a longjmp and is destroyed on both outcomes.
  jpeg_compress_struct info{};
  info.err = install_jpeg_errors(err);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = compress(info, err, image, &buffer, &size, comment);
  jpeg_destroy_compress(&info);
  std::unique_ptr<unsigned char, void (*)(void*)> owned(buffer, &std::free);
  if (!ok) return std::unexpected(std::string(err.message));
  // `size` is final once jpeg_finish_compress has run; the bytes are copied before `owned` frees
  // them.
  return std::string(reinterpret_cast<const char*>(owned.get()), size);
}

}  // namespace tidelark::thumbnail
