/*
 * Looks up a request path in the embedded table and inflates the match anew on each request, as
 * nothing is cached. Damaged data gives the same nullopt as an unknown path.
 */
#include "lib/web/ui_files.hpp"

#include <zlib.h>

#include <limits>

#include "lib/web/mime.hpp"
#include "platform/percent_decode.hpp"

namespace tidelark::web {

std::optional<std::string> gunzip(std::span<const unsigned char> data, size_t expected_size) {
  // zlib counts both buffers in uInt, so a larger size would be cut short by the casts below.
  if (data.size() > std::numeric_limits<uInt>::max() || expected_size > std::numeric_limits<uInt>::max()) {
    return std::nullopt;
  }
  std::string out(expected_size, '\0');
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, not a zlib one.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // One call must finish the stream: content longer than `expected_size` runs out of room before
  // Z_STREAM_END, and shorter content fails the `produced` check.
  int rc = inflate(&stream, Z_FINISH);
  size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (rc != Z_STREAM_END || produced != expected_size) return std::nullopt;
  return out;
}

std::optional<UiFile> find_ui_file(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted(path);
  if (wanted.empty() || wanted == "/") wanted = "/index.html";
  const EmbeddedFile* match = nullptr;
  auto lookup = [&](std::string_view key) {
    for (const auto& file : files) {
      if (file.gzip_data != nullptr && file.path == key) return &file;
    }
    return static_cast<const EmbeddedFile*>(nullptr);
  };
  match = lookup(wanted);
  if (match == nullptr) {
    // Browsers send non-ASCII file names percent-encoded.
    if (auto decoded = platform::percent_decode(wanted); decoded && *decoded != wanted) match = lookup(*decoded);
  }
  if (match == nullptr) return std::nullopt;
  auto content = gunzip({match->gzip_data, match->gzip_size}, match->size);
  if (!content) return std::nullopt;
  return UiFile{std::string(match->path), std::move(*content), content_type_for(match->path)};
}

}  // namespace tidelark::web
