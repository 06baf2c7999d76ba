#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include <tiffio.h>

#include "platform/read_only_file.hpp"
#include "platform/shared_library.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/resample.hpp"

namespace tidelark::thumbnail {
namespace {

// Keeps the first error libtiff reports for this file; warnings stay quiet.
int on_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto* text = static_cast<std::string*>(user_data);
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *text = buffer;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The fax codecs fill the rows after their data ends with white instead of
// failing, so a few bytes could declare and cost millions of pixels. No
// codec packs more pixels into a byte than this (a blank fax row costs at
// least a bit, deflate expands at most about 1000 times), so a picture
// that claims more is refused before it is decoded.
constexpr std::uint64_t kPixelsPerByte = 1 << 16;

// libtiff and the codecs it links (zstd, lzma, jbig, Lerc, deflate) cost more
// at start than the rest of the program: loaded on the first TIFF instead.
struct Tiff {
  std::unique_ptr<platform::SharedLibrary> library;
  decltype(TIFFOpenOptionsAlloc)* options_alloc = nullptr;
  decltype(TIFFOpenOptionsFree)* options_free = nullptr;
  decltype(TIFFOpenOptionsSetErrorHandlerExtR)* set_error_handler = nullptr;
  decltype(TIFFOpenOptionsSetWarningHandlerExtR)* set_warning_handler = nullptr;
  decltype(TIFFOpenOptionsSetMaxSingleMemAlloc)* set_max_alloc = nullptr;
  decltype(TIFFFdOpenExt)* open = nullptr;
  decltype(TIFFClientOpenExt)* client_open = nullptr;
  decltype(TIFFClose)* close = nullptr;
  decltype(TIFFRGBAImageOK)* rgba_ok = nullptr;
  decltype(TIFFRGBAImageBegin)* rgba_begin = nullptr;
  decltype(TIFFRGBAImageGet)* rgba_get = nullptr;
  decltype(TIFFRGBAImageEnd)* rgba_end = nullptr;
};

const Tiff* tiff_library() {
  static const std::unique_ptr<Tiff> loaded = [] {
    auto t = std::make_unique<Tiff>();
    t->library = platform::SharedLibrary::open(TIDELARK_TIFF_SONAME);
    auto& l = t->library;
    if (!l || !l->bind(t->options_alloc, "TIFFOpenOptionsAlloc") || !l->bind(t->options_free, "TIFFOpenOptionsFree") ||
        !l->bind(t->set_error_handler, "TIFFOpenOptionsSetErrorHandlerExtR") ||
        !l->bind(t->set_warning_handler, "TIFFOpenOptionsSetWarningHandlerExtR") ||
        !l->bind(t->set_max_alloc, "TIFFOpenOptionsSetMaxSingleMemAlloc") || !l->bind(t->open, "TIFFFdOpenExt") ||
        !l->bind(t->client_open, "TIFFClientOpenExt") || !l->bind(t->close, "TIFFClose") ||
        !l->bind(t->rgba_ok, "TIFFRGBAImageOK") || !l->bind(t->rgba_begin, "TIFFRGBAImageBegin") ||
        !l->bind(t->rgba_get, "TIFFRGBAImageGet") || !l->bind(t->rgba_end, "TIFFRGBAImageEnd")) {
      t.reset();
    }
    return t;
  }();
  return loaded.get();
}

// The file's bytes in memory, handed to libtiff as a mapped file.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;

  static MemoryFile& of(thandle_t handle) { return *static_cast<MemoryFile*>(static_cast<void*>(handle)); }
  static tmsize_t read(thandle_t handle, void* out, tmsize_t size) {
    MemoryFile& file = of(handle);
    if (size <= 0 || file.at >= file.bytes.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.bytes.size() - file.at);
    std::memcpy(out, file.bytes.data() + file.at, static_cast<std::size_t>(n));
    file.at += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t seek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = of(handle);
    std::uint64_t to = offset;
    if (whence == SEEK_CUR) to += file.at;
    if (whence == SEEK_END) to += file.bytes.size();
    file.at = to;
    return to;
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t handle) { return of(handle).bytes.size(); }
  static int map(thandle_t handle, void** base, toff_t* size) {
    MemoryFile& file = of(handle);
    *base = const_cast<std::uint8_t*>(file.bytes.data());
    *size = file.bytes.size();
    return 1;
  }
  static void unmap(thandle_t, void*, toff_t) {}
};

// The first page of an open TIFF, or its error; `file_size` bounds what it may claim.
Decoded decode_opened(const Tiff& lib, TIFF* opened, std::uint64_t file_size, std::string& error, SizeRule rule) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(opened, lib.close);
  auto failure = [&error](const char* fallback) {
    return std::unexpected(error.empty() ? std::string(fallback) : error);
  };
  if (!tiff) return failure("not a TIFF file");

  char message[1024] = {};
  if (!lib.rgba_ok(tiff.get(), message)) return std::unexpected(std::string(message));
  TIFFRGBAImage image{};
  // Stop at the first broken strip: the picture fails then anyway, and going
  // on costs a decode of every strip a few bytes may declare.
  if (!lib.rgba_begin(&image, tiff.get(), 1, message)) return std::unexpected(std::string(message));
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, lib.rgba_end);
  // Rows as stored: the EXIF step turns the picture by its Orientation tag.
  image.req_orientation = image.orientation;
  const Size source{static_cast<int>(image.width), static_cast<int>(image.height)};
  if (source.width <= 0 || source.height <= 0 || !within_decode_limit(image.width, image.height, 4) ||
      !within_pixel_budget(image.width, image.height)) {
    return std::unexpected(std::string("image is too large to decode"));
  }
  if (std::uint64_t{image.width} * image.height > file_size * kPixelsPerByte) {
    return std::unexpected(std::string("TIFF declares more pixels than its data can hold"));
  }
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(source.width) * source.height);
  if (!lib.rgba_get(&image, raster.data(), image.width, image.height)) return failure("TIFF decoding failed");

  AreaResampler resampler(source, rule(source));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(source.width) * 3);
  for (int y = 0; y < source.height; ++y) {
    const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * source.width;
    for (std::size_t x = 0; x < static_cast<std::size_t>(source.width); ++x) {
      row[x * 3] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
      row[x * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
      row[x * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
    }
    resampler.push_row(row.data(), 3);
  }
  return resampler.finish();
}

using Options = std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)>;

Options open_options(const Tiff& lib, std::string& error) {
  Options options(lib.options_alloc(), lib.options_free);
  if (!options) return options;
  lib.set_error_handler(options.get(), on_error, &error);
  lib.set_warning_handler(options.get(), on_warning, nullptr);
  lib.set_max_alloc(options.get(), static_cast<tmsize_t>(kDecodeLimit));
  return options;
}

}  // namespace

Decoded decode_tiff(const std::filesystem::path& path, SizeRule rule) {
  // Opened here, not by libtiff: its own open error would not say why, and
  // it would wait on a FIFO.
  auto file = platform::ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  const Tiff* lib = tiff_library();
  if (lib == nullptr) return std::unexpected(std::string("TIFF support is not installed"));
  std::string error;
  Options options = open_options(*lib, error);
  if (!options) return std::unexpected(std::string("out of memory"));
  // TIFFClose closes the descriptor; a failed open leaves it to us.
  const std::uint64_t file_size = file->size();
  const int fd = file->release_descriptor();
  TIFF* opened = lib->open(fd, path.c_str(), "r", options.get());
  if (opened == nullptr) platform::close_descriptor(fd);
  return decode_opened(*lib, opened, file_size, error, rule);
}

Decoded decode_tiff(std::span<const std::uint8_t> bytes, const std::filesystem::path& name, SizeRule rule) {
  const Tiff* lib = tiff_library();
  if (lib == nullptr) return std::unexpected(std::string("TIFF support is not installed"));
  std::string error;
  Options options = open_options(*lib, error);
  if (!options) return std::unexpected(std::string("out of memory"));
  MemoryFile file{bytes};
  TIFF* opened = lib->client_open(name.c_str(), "r", static_cast<thandle_t>(static_cast<void*>(&file)),
                                  MemoryFile::read, MemoryFile::write, MemoryFile::seek, MemoryFile::close,
                                  MemoryFile::size, MemoryFile::map, MemoryFile::unmap, options.get());
  return decode_opened(*lib, opened, bytes.size(), error, rule);
}

}  // namespace tidelark::thumbnail
