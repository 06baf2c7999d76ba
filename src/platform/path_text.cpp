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
    if (utf8::decode(bytes, pos) == utf8::kReplacement) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

}  // namespace tidelark::platform
