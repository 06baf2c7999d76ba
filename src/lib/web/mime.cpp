/*
 * Derives a content type from the text after the last dot of a file name, without looking at the
 * file's bytes. mime_type_for searches a fixed table and falls back to a general binary type;
 * content_type_for builds on that answer.
 */
#include "lib/web/mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tidelark::web {
namespace {

// Keys are lower case because the lookup lowers the extension first. The size must equal the
// number of rows: spare slots would hold empty keys, which a name ending in a dot would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"webmanifest", "application/manifest+json"},
    {"xml", "application/xml"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  auto slash = file_name.find_last_of('/');
  // Only the last path part counts, so the dot in "/v1.2/readme" is not taken for an extension.
  auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(base.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [known, type] : kTypes) {
    if (known == ext) return type;
  }
  return "application/octet-stream";
}

std::string content_type_for(std::string_view file_name) {
  std::string type(mime_type_for(file_name));
  // The types listed by name are text formats outside "text/".
  if (type.starts_with("text/") || type == "application/json" || type == "application/manifest+json" ||
      type == "image/svg+xml" || type == "application/xml") {
    type += "; charset=utf-8";
  }
  return type;
}

}  // namespace tidelark::web
