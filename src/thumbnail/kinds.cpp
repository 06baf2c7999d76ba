/*
 * Sorts files into thumbnail kinds by looking their extension up in the shared media_kinds lists.
 * The predicates pass the extension on unchanged, so callers first run the path through
 * lower_extension, which turns a missing extension into an empty string.
 */
#include "thumbnail/kinds.hpp"

#include <filesystem>

#include "platform/path_text.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark::thumbnail {

std::string lower_extension(std::string_view path) {
  return tidelark::lower_extension(platform::path_from_text(path)).value_or(std::string());
}

using media_kinds::List;

bool is_video_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailVideo, ext); }
bool is_decodable_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailDecodable, ext); }
bool is_heif_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailHeif, ext); }
bool is_raw_extension(std::string_view ext) { return media_kinds::contains(List::ScanRaw, ext); }

}  // namespace tidelark::thumbnail
