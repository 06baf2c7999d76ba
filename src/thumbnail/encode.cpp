/*
 * Compresses an RGB picture to JPEG and puts it in place as a cache file. write_thumbnail opens a
 * temporary file, encode_jpeg checks the input and drives compress, and the finished file is
 * flushed, closed and renamed, in that order. libjpeg faults jump back into compress and come out
 * as error text; a failure to open the file is told apart from later ones by its stage.
 */
#include "thumbnail/encode.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <random>

#include <jpeglib.h>

#include "platform/os_error.hpp"
#include "thumbnail/jpeg_errors.hpp"

namespace tidelark::thumbnail {
namespace {

// Everything libjpeg may longjmp out of, with nothing to destroy on the way.
bool compress(jpeg_compress_struct& info, JpegErrors& err, const RgbImage& image, FILE* out, std::string_view comment) {
  // A fault in a later libjpeg call returns here with a nonzero value; the caller destroys the
  // codec in both cases.
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!comment.empty()) {
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      static_cast<unsigned>(comment.size()));
  }
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(image.at(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

std::string random_suffix() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
  return text;
}

}  // namespace

std::expected<void, std::string> encode_jpeg(const RgbImage& image, FILE* out, std::string_view comment) {
  if (image.width <= 0 || image.height <= 0) return std::unexpected(std::string("empty image"));
  // A marker's 16-bit length counts its own two bytes: 65535 - 2 = 65533.
  if (comment.size() > 65533) return std::unexpected(std::string("comment too long"));
  JpegErrors err;
  // Zeroed so that jpeg_destroy_compress finds no memory manager to free if jpeg_create_compress
  // itself fails.
  jpeg_compress_struct info{};
  info.err = install_jpeg_errors(err);
  errno = 0;
  const bool ok = compress(info, err, image, out, comment);
  jpeg_destroy_compress(&info);
  if (!ok) {
    // A failed write shows up as libjpeg's "Output file write error"; the
    // system's reason is more useful.
    if (errno != 0 && std::ferror(out)) return std::unexpected(platform::os_error_text(errno));
    return std::unexpected(std::string(err.message));
  }
  return {};
}

std::expected<std::uint64_t, WriteFailure> write_thumbnail(const std::filesystem::path& target, const RgbImage& image,
                                                           std::string_view comment) {
  using Stage = WriteFailure::Stage;
  // In the target's directory, so the rename stays within one file system; the random part keeps
  // writers of the same target apart.
  const auto temp = target.parent_path() / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
  // x refuses a file that already exists; e keeps the descriptor out of started programs.
  FILE* out = std::fopen(temp.c_str(), "wbxe");
  if (out == nullptr) return std::unexpected(WriteFailure{Stage::Create, platform::last_os_error_text()});

  auto fail = [&temp](std::string text) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return std::unexpected(WriteFailure{Stage::Encode, std::move(text)});
  };
  auto encoded = encode_jpeg(image, out, comment);
  if (!encoded) {
    std::fclose(out);
    return fail(encoded.error());
  }
  errno = 0;
  // Buffered bytes may fail only now, on a full disk for example. ferror can also report an
  // earlier fault while errno is still 0, hence EIO.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    int error = errno;
    std::fclose(out);
    return fail(platform::os_error_text(error != 0 ? error : EIO));
  }
  // Asked while the stream is still open; a failed ftell (-1) is answered as 0 bytes.
  const long size = std::ftell(out);
  if (std::fclose(out) != 0) return fail(platform::last_os_error_text());
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) return fail(platform::os_error_text(ec.value()));
  return static_cast<std::uint64_t>(size < 0 ? 0 : size);
}

std::string write_failure_text(const WriteFailure& failure) {
  return (failure.stage == WriteFailure::Stage::Create ? "创建缩略图文件失败: " : "编码缩略图失败: ") + failure.text;
}

}  // namespace tidelark::thumbnail
