/*
 * Answers which extensions belong to a list, from the arrays pulled in by the include below.
 * extensions turns a list value into a span that points at the matching array without copying it,
 * and contains lowers the asked extension into a small stack buffer before a linear search of that
 * span.
 */
#include "utils/media_kinds.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tidelark::media_kinds {
namespace {

#include "utils/media_kinds_lists.inc"

template <std::size_t N>
std::span<const std::string_view> as_span(const std::array<std::string_view, N>& list) {
  return {list.data(), list.size()};
}

}  // namespace

std::span<const std::string_view> extensions(List list) {
  switch (list) {
    case List::Scan:
      return as_span(k_scan);
    case List::ScanRaw:
      return as_span(k_scan_raw);
    case List::ScanHeif:
      return as_span(k_scan_heif);
    case List::MovieHeader:
      return as_span(k_movie_header);
    case List::ThumbnailVideo:
      return as_span(k_thumbnail_video);
    case List::ThumbnailDecodable:
      return as_span(k_thumbnail_decodable);
    case List::ThumbnailHeif:
      return as_span(k_thumbnail_heif);
    case List::Sidecar:
      return as_span(k_sidecar);
    case List::CompanionPhoto:
      return as_span(k_companion_photo);
    case List::CompanionMovie:
      return as_span(k_companion_movie);
    case List::UiImage:
      return as_span(k_ui_image);
    case List::UiVideo:
      return as_span(k_ui_video);
  }
  // Reached only with a value that is no enumerator; the empty span then makes contains answer
  // false.
  return {};
}

bool contains(List list, std::string_view ext) {
  // No list holds an extension this long; longer ones need no lowering.
  std::array<char, 8> lower{};
  if (ext.empty() || ext.size() > lower.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    // The entries are stored in lower case, so only the asked text needs folding, and the fixed
    // buffer spares a heap allocation.
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view wanted(lower.data(), ext.size());
  const auto all = extensions(list);
  return std::find(all.begin(), all.end(), wanted) != all.end();
}

}  // namespace tidelark::media_kinds
