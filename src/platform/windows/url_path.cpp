/*
 * Turns an already decoded URL path into a Windows path if it names a drive or a share, and into
 * nothing otherwise.
 */
#include "platform/url_path.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform {

std::optional<std::filesystem::path> path_from_url_path(std::string_view decoded) {
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // "/C:/..." is drive C:; "//server/share/..." a network share.
  if (decoded.size() >= 4 && decoded[0] == '/' && is_letter(decoded[1]) && decoded[2] == ':' && decoded[3] == '/') {
    // Dropping the first slash turns "/C:/a" into "C:/a"; a bare "/C:" is too short to match.
    return std::filesystem::path(windows::widen(decoded.substr(1)));
  }
  if (decoded.size() > 2 && decoded.starts_with("//") && decoded[2] != '/') {
    return std::filesystem::path(windows::widen(decoded));
  }
  return std::nullopt;
}

}  // namespace tidelark::platform
