#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tidelark::platform {

// The file that the decoded path of a local-file URL names. The path always
// starts with "/" and uses "/" between parts: "/home/a/x.jpg" on Linux,
// "/C:/Users/a/x.jpg" or "//server/share/x.jpg" on Windows. nullopt when it
// names no absolute path of this system.
std::optional<std::filesystem::path> path_from_url_path(std::string_view decoded);

}  // namespace tidelark::platform
