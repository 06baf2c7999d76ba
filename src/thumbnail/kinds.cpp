#include "thumbnail/kinds.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "utils/media_files.hpp"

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
  return tidelark::lower_extension(std::filesystem::path(path)).value_or(std::string());
}

bool is_video_extension(std::string_view ext) { return contains(kVideo, ext); }
bool is_decodable_extension(std::string_view ext) { return contains(kDecodable, ext); }
bool is_heif_extension(std::string_view ext) { return ext == "heic" || ext == "heif"; }

}  // namespace tidelark::thumbnail
