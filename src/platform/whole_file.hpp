#pragma once

// Whole-file reads and writes with the system's error text on failure.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark::platform {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// Creates `path` or truncates the file there, then writes `data` in one piece.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data);

}  // namespace tidelark::platform
