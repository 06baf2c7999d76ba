// PNG through libpng. libpng reports faults by longjmp; each call into it
// sits in a small guard with nothing to destroy between setjmp and the call.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include <png.h>

#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

void on_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// A chunk declares its own length and libpng allocates (and zeroes) that
// much before reading it, so a few bytes of a broken file could ask for
// gigabytes (its own length check only warns). Refused allocations make
// libpng skip the chunk or fail. Rows, text and profiles of real pictures
// stay far below this.
constexpr png_alloc_size_t kAllocLimit = 32u << 20;
// Outside the rows no chunk can be longer than its file; decompressed text
// and profiles may be, so small files still get this much.
constexpr png_alloc_size_t kChunkFloor = 1u << 20;

png_voidp bounded_malloc(png_structp png, png_alloc_size_t size) {
  const auto limit = *static_cast<const png_alloc_size_t*>(png_get_mem_ptr(png));
  return size <= limit ? std::malloc(size) : nullptr;
}

void release(png_structp, png_voidp block) { std::free(block); }

// The file's bytes in memory, read as libpng reads a stdio stream: a read
// past the end fails with the words libpng's own reader uses.
struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  static void read(png_structp png, png_bytep out, png_size_t length) {
    auto& input = *static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input.bytes.size() - input.at) png_error(png, "Read Error");
    std::memcpy(out, input.bytes.data() + input.at, length);
    input.at += length;
  }
};

class PngReader {
 public:
  PngReader(FILE* file, std::uint64_t file_size) : file_(file) { set_limits(file_size); }
  explicit PngReader(std::span<const std::uint8_t> bytes) : memory_{bytes} { set_limits(bytes.size()); }
  ~PngReader() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  void set_limits(std::uint64_t file_size) {
    const auto size = static_cast<png_alloc_size_t>(std::min<std::uint64_t>(file_size, kAllocLimit));
    chunk_limit_ = std::min(kAllocLimit, std::max(kChunkFloor, size));
    limit_ = chunk_limit_;
  }

  bool read_info() {
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &error_, on_error, on_warning, &limit_, bounded_malloc,
                                    release);
    if (png_ == nullptr) return fail("out of memory");
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return fail("out of memory");
    if (setjmp(png_jmpbuf(png_))) return false;
    if (file_ != nullptr) {
      png_init_io(png_, file_);
    } else {
      png_set_read_fn(png_, &memory_, MemoryInput::read);
    }
    png_read_info(png_, info_);
    return true;
  }

  // 8-bit RGB or RGBA rows whatever the file stores; answers the bytes per pixel.
  bool set_transforms(int& channels, int& passes) {
    limit_ = kAllocLimit;  // the row buffers
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_scale_16(png_);
    png_set_packing(png_);
    png_set_palette_to_rgb(png_);
    png_set_expand_gray_1_2_4_to_8(png_);
    png_set_gray_to_rgb(png_);
    passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels = png_get_channels(png_, info_);
    return true;
  }

  bool read_row(png_bytep row) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, row, nullptr);
    return true;
  }

  bool read_end() {
    limit_ = chunk_limit_;
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_end(png_, info_);
    return true;
  }

  bool read_rows(png_bytepp rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows);
    return true;
  }

  std::map<std::string, std::string> text() const {
    std::map<std::string, std::string> out;
    png_textp entries = nullptr;
    int count = 0;
    png_get_text(png_, info_, &entries, &count);
    for (int i = 0; i < count; ++i) {
      if (entries[i].key == nullptr || entries[i].text == nullptr) continue;
      out.emplace(entries[i].key, std::string(entries[i].text, entries[i].text_length));
    }
    return out;
  }

  Size size() const {
    return {static_cast<int>(png_get_image_width(png_, info_)), static_cast<int>(png_get_image_height(png_, info_))};
  }
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* message) {
    error_ = message;
    return false;
  }

  FILE* file_ = nullptr;
  MemoryInput memory_;
  png_alloc_size_t chunk_limit_ = kAllocLimit;
  png_alloc_size_t limit_ = kAllocLimit;  // read by bounded_malloc
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::string error_;
};

}  // namespace

namespace {

Decoded decode_pixels(PngReader& reader, SizeRule rule) {
  const Size source = reader.size();
  // Rows stream through the resampler, but inflating them all is the cost.
  if (!within_pixel_budget(source.width, source.height)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  int channels = 0, passes = 1;
  if (!reader.set_transforms(channels, passes)) return std::unexpected(reader.error());
  if (channels < 3) return std::unexpected(std::string("unsupported PNG layout"));

  AreaResampler resampler(source, rule(source));
  const std::size_t stride = static_cast<std::size_t>(source.width) * channels;
  if (passes == 1) {
    std::vector<png_byte> row(stride);
    for (int y = 0; y < source.height; ++y) {
      if (!reader.read_row(row.data())) return std::unexpected(reader.error());
      resampler.push_row(row.data(), channels);
    }
    return resampler.finish();
  }
  // Interlaced pictures come in passes and need the whole picture at once.
  if (!within_decode_limit(source.width, source.height, channels)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  std::vector<png_byte> pixels(stride * source.height);
  std::vector<png_bytep> rows(source.height);
  for (int y = 0; y < source.height; ++y) rows[y] = pixels.data() + stride * y;
  if (!reader.read_rows(rows.data())) return std::unexpected(reader.error());
  for (int y = 0; y < source.height; ++y) resampler.push_row(rows[y], channels);
  return resampler.finish();
}

}  // namespace

namespace {

Decoded decode_with(PngReader& reader, SizeRule rule, const PngTextCheck& accept) {
  if (!reader.read_info()) return std::unexpected(reader.error());
  const auto turned_down = [] { return std::unexpected(std::string("turned down by its text chunks")); };
  std::optional<bool> verdict = true;
  if (accept) {
    verdict = accept(reader.text());
    if (verdict == false) return turned_down();
  }
  auto image = decode_pixels(reader, rule);
  if (!image || verdict) return image;
  // Some writers put their text after the pixels.
  if (!reader.read_end()) return std::unexpected(reader.error());
  if (accept(reader.text()) != true) return turned_down();
  return image;
}

}  // namespace

Decoded decode_png(const std::filesystem::path& path, SizeRule rule, const PngTextCheck& accept) {
  auto file = open_source_stream(path);
  if (!file) return std::unexpected(file.error());
  PngReader reader(file->get(), file->size);
  return decode_with(reader, rule, accept);
}

Decoded decode_png(std::span<const std::uint8_t> bytes, SizeRule rule) {
  PngReader reader(bytes);
  return decode_with(reader, rule, {});
}

}  // namespace tidelark::thumbnail
