// The preview finders (JPEG frame header, EXIF IFD1 thumbnail, MPF entries)
// and the preview decode on arbitrary bytes; then the same bytes as a cache
// file whose JPEG comment names the source's identity.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "image_decode_fuzz.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/embedded_preview.hpp"
#include "utils/byte_source.hpp"

namespace {

void check_spans(tidelark::MemorySource& source, const std::optional<tidelark::thumbnail::PreviewSet>& found) {
  if (!found) return;
  for (const auto& span : found->jpegs) {
    if (!source.contains(span.offset, span.length)) __builtin_trap();
  }
  // Decoding is the costly part: the first preview is enough.
  if (!found->jpegs.empty()) (void)tidelark::thumbnail::decode_preview(source, found->jpegs.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  using namespace tidelark::thumbnail;
  MemorySource source({data, size});
  check_spans(source, find_jpeg_previews(source));
  check_spans(source, find_exif_thumbnail(source));

  // A comment that parses writes back to a comment that parses the same.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto id = parse_identity_comment(text)) {
    if (parse_identity_comment(identity_comment(*id)) != id) __builtin_trap();
  }
  const auto& cache = tidelark::fuzz::scratch_file("jpg");
  std::FILE* out = std::fopen(cache.c_str(), "wbe");
  if (out == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) __builtin_trap();
  std::fclose(out);
  if (auto id = cached_identity(cache)) {
    if (parse_identity_comment(identity_comment(*id)) != id) __builtin_trap();
  }
  return 0;
}
