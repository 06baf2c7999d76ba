#pragma once

// What a second start of the program hands the one already running: the
// folders (or files) it was started with, for the running window to open.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark::web {

inline constexpr std::size_t kMaxHandoffBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxHandoffPaths = 16;

// A versioned line, then the paths as a JSON array of UTF-8 texts.
std::string encode_handoff(const std::vector<std::string>& paths);

// The paths of a message that another process sent; nullopt for anything
// that is not a message of ours (a wrong header, more than the caps, not
// an array of non-empty texts without NUL).
std::optional<std::vector<std::string>> decode_handoff(std::string_view message);

}  // namespace tidelark::web
