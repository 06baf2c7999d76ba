// JPEG through libjpeg-turbo. libjpeg reports faults by longjmp, so every
// call into it sits in a small guard with nothing that needs destroying
// between setjmp and the call.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include <jpeglib.h>

#include "thumbnail/decode.hpp"
#include "thumbnail/linux/jpeg_errors.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// Wraps one decompressor: read_header, then start, then read_row once per output row. Each of
// these calls setjmp itself, because a jump is only valid while the function that set it is still
// running. A false return leaves the reason in error(). The file or bytes are borrowed and must
// outlive the reader.
class JpegReader {
 public:
  explicit JpegReader(FILE* file) : file_(file) { info_.err = install_jpeg_errors(err_); }
  explicit JpegReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) { info_.err = install_jpeg_errors(err_); }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  bool read_header() {
    if (setjmp(err_.jump)) return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    // Bounds the coefficient buffers of progressive files.
    info_.mem->max_memory_to_use = static_cast<long>(kDecodeLimit);
    if (file_ != nullptr) {
      jpeg_stdio_src(&info_, file_);
    } else {
      jpeg_mem_src(&info_, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
    }
    jpeg_read_header(&info_, TRUE);
    return true;
  }

  bool start() {
    if (setjmp(err_.jump)) return false;
    jpeg_start_decompress(&info_);
    return true;
  }

  // The row must have room for output_width times output_components samples.
  bool read_row(JSAMPROW row) {
    if (setjmp(err_.jump)) return false;
    jpeg_read_scanlines(&info_, &row, 1);
    return true;
  }

  jpeg_decompress_struct& info() { return info_; }
  std::string error() const { return err_.message; }

 private:
  FILE* file_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  JpegErrors err_;
  jpeg_decompress_struct info_{};
  bool created_ = false;
};

// The smallest scale n/8 at which the decoded picture still covers `target`.
unsigned dct_scale(Size source, Size target) {
  // For 600 x 400 and a target of 120 x 80, n = 1 gives 75 x 50, too small; n = 2 gives 150 x 100
  // and is taken. Sides round up, as libjpeg's do. A picture smaller than its target ends at 8,
  // full size.
  for (unsigned n = 1; n < 8; ++n) {
    auto scaled = [n](int length) { return (static_cast<unsigned long long>(length) * n + 7) / 8; };
    if (scaled(source.width) >= static_cast<unsigned>(target.width) &&
        scaled(source.height) >= static_cast<unsigned>(target.height)) {
      return n;
    }
  }
  return 8;
}

// `bytes`: the length of the stream, 0 when unknown.
Decoded decode(JpegReader& reader, SizeRule rule, std::uint64_t bytes) {
  if (!reader.read_header()) return std::unexpected(reader.error());
  auto& info = reader.info();
  // Checked before start, where libjpeg sets up its decoding buffers; widened to 64 bits so the
  // product cannot wrap.
  if (bytes > 0 && std::uint64_t{info.image_width} * info.image_height > bytes * kJpegPixelsPerByte) {
    return std::unexpected(std::string("JPEG declares more pixels than its data can hold"));
  }

  const Size source{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  const Size target = rule(source);
  // The scale and colour space must be set between header and start: reading the header fills in
  // defaults, and start fixes the output size from what it finds.
  info.scale_num = dct_scale(source, target);
  info.scale_denom = 8;
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so the row loop does that last step.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!reader.start()) return std::unexpected(reader.error());

  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  const int components = info.output_components;
  // Adobe writes CMYK inverted; that is what nearly every CMYK JPEG is.
  const bool inverted = info.saw_Adobe_marker;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
  std::vector<std::uint8_t> rgb(cmyk ? static_cast<std::size_t>(width) * 3 : 0);
  // Works from the output size after DCT scaling, not from the size in the header.
  AreaResampler resampler({width, height}, target);
  for (int y = 0; y < height; ++y) {
    if (!reader.read_row(row.data())) return std::unexpected(reader.error());
    if (!cmyk) {
      resampler.push_row(row.data(), components);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const JSAMPLE* p = &row[static_cast<std::size_t>(x) * 4];
      // Both branches bring samples to 255 for no ink. With C and K both stored as 128 in an
      // inverted file, red is 128 * 128 / 255 = 64.
      int k = inverted ? p[3] : 255 - p[3];
      for (int c = 0; c < 3; ++c) {
        int v = inverted ? p[c] : 255 - p[c];
        rgb[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint8_t>(v * k / 255);
      }
    }
    resampler.push_row(rgb.data(), 3);
  }
  // The rest of the file (trailing markers) is not needed.
  return resampler.finish();
}

}  // namespace

Decoded decode_jpeg(const std::filesystem::path& path, SizeRule rule) {
  auto file = open_source_stream(path);
  if (!file) return std::unexpected(file.error());
  JpegReader reader(file->get());
  return decode(reader, rule, file->size);
}

Decoded decode_jpeg(std::span<const std::uint8_t> bytes, SizeRule rule) {
  // A length of 0 means unknown to decode and would switch off its pixel check.
  if (bytes.empty()) return std::unexpected(std::string("empty JPEG stream"));
  JpegReader reader(bytes);
  return decode(reader, rule, bytes.size());
}

}  // namespace tidelark::thumbnail
