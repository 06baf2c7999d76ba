#include "platform/trash_info.hpp"

#include <string_view>

#include "platform/percent_decode.hpp"

namespace tidelark::platform {

std::optional<std::string> trash_info_path(const std::string& info) {
  if (!info.starts_with("[Trash Info]")) return std::nullopt;
  auto at = info.find("\nPath=");
  if (at == std::string::npos) return std::nullopt;
  auto start = at + 6;
  auto end = info.find('\n', start);
  auto out =
      percent_decode(std::string_view(info).substr(start, end == std::string::npos ? std::string::npos : end - start));
  if (!out || out->empty()) return std::nullopt;
  return out;
}

}  // namespace tidelark::platform
