#include "thumbnail/kinds.hpp"

#include "utils/media_kinds.hpp"

namespace tidelark::thumbnail {

std::string lower_extension(std::string_view path) {
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

using media_kinds::List;

bool is_video_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailVideo, ext); }
bool is_decodable_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailDecodable, ext); }
bool is_heif_extension(std::string_view ext) { return media_kinds::contains(List::ThumbnailHeif, ext); }
bool is_raw_extension(std::string_view ext) { return media_kinds::contains(List::ScanRaw, ext); }

}  // namespace tidelark::thumbnail
