/*
 * Turns an already decoded URL path into a file path, refusing text without a leading slash.
 */
#include "platform/url_path.hpp"

#include <string>

namespace tidelark::platform {

std::optional<std::filesystem::path> path_from_url_path(std::string_view decoded) {
  if (!decoded.starts_with('/')) return std::nullopt;
  return std::filesystem::path(std::string(decoded));
}

}  // namespace tidelark::platform
