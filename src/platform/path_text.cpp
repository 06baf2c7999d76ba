#include "platform/path_text.hpp"

#include "platform/text_utf8.hpp"

namespace tidelark::platform {

// char8_t text is UTF-8 to the library on every system: kept as it is on
// Linux, decoded to UTF-16 on Windows.
std::filesystem::path path_from_text(std::string_view text) {
  return {std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size())};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    // A genuine U+FFFD also comes this way and yields the same three bytes.
    if (utf8::decode(bytes, pos) == utf8::kReplacement) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

namespace {

// Whether `path` is absolute and every part of it a plain name, so that
// making it absolute and normal would give it back unchanged.
bool plain_absolute(std::string_view path) {
  std::size_t start = 0;
  if constexpr (kSeparator == '/') {
    if (!path.starts_with('/')) return false;
    start = 1;
  } else {
    // "X:\", and no other separator form to fold.
    if (path.size() < 3 || path[1] != ':' || path[2] != kSeparator || path.find('/') != std::string_view::npos)
      return false;
    start = 3;
  }
  if (start == path.size()) return true;
  while (start <= path.size()) {
    auto end = path.find(kSeparator, start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string absolute_normal(const std::string& path) {
  if (plain_absolute(path)) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path_from_text(path), ec);
  if (ec) absolute = path_from_text(path);
  return narrow_name(absolute.lexically_normal());
}

// "\\" is a separator too where the system says so (Windows).
constexpr std::string_view kSeparators = kSeparator == '/' ? "/" : "/\\";

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of(kSeparators);
  if (slash == std::string_view::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

std::string_view folder_prefix(std::string_view path) {
  const auto slash = path.find_last_of(kSeparators);
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace tidelark::platform
