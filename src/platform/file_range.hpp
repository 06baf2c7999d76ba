#pragma once

// Reading one end of a file the program keeps for itself (the batch
// journal), without reading the rest.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tidelark::platform {

enum class FileEnd { Head, Tail };

// Up to `length` bytes from the start or from the end of the file at `path`;
// a link at the final name is not followed. Nothing when the file cannot be
// opened or read, or is no regular file.
std::optional<std::string> read_file_end(const std::filesystem::path& path, FileEnd end, std::size_t length);

}  // namespace tidelark::platform
