#include "thumbnail/kinds.hpp"

#include <algorithm>
#include <array>

namespace tidelark::thumbnail {
namespace {

constexpr std::array<std::string_view, 14> kVideo = {"mp4", "mov", "avi",  "mkv", "flv",  "wmv",  "m4v",
                                                     "3gp", "mpg", "mpeg", "ts",  "webm", "m2ts", "mts"};
constexpr std::array<std::string_view, 8> kDecodable = {"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff", "tif"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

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

bool is_video_extension(std::string_view ext) { return contains(kVideo, ext); }
bool is_decodable_extension(std::string_view ext) { return contains(kDecodable, ext); }
bool is_heif_extension(std::string_view ext) { return ext == "heic" || ext == "heif"; }

}  // namespace tidelark::thumbnail
