// Export sidecars on arbitrary bytes: the JSON text read for its capture
// time, and the same bytes as a folder's names (one a line; a line ending
// in ".json" is a sidecar) for the pairing of sidecars with photos.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "utils/companions.hpp"
#include "utils/export_sidecar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto seconds = tidelark::export_sidecar::photo_taken_seconds(text)) {
    if (*seconds <= 0) __builtin_trap();
  }

  std::vector<std::string> media;
  std::vector<std::string> sidecars;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty()) {
      (tidelark::export_sidecar::may_be_sidecar(line) ? sidecars : media).push_back(std::move(line));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto matched = tidelark::export_sidecar::match(media, sidecars);
  const std::set<std::string> media_set(media.begin(), media.end());
  const std::set<std::string> sidecar_set(sidecars.begin(), sidecars.end());
  std::set<std::string> used;
  for (const auto& [photo, sidecar] : matched) {
    // Every pair is of the names given, and no sidecar serves two photos.
    if (!media_set.contains(photo) || !sidecar_set.contains(sidecar) || !used.insert(sidecar).second) __builtin_trap();
    const std::string renamed = tidelark::companions::member_new_name(sidecar, photo, "2024-01-02 030405", false);
    if (!tidelark::export_sidecar::may_be_sidecar(renamed)) __builtin_trap();
  }
  return 0;
}
