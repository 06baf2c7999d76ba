#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidelark::web {

// Decodes a URL path one segment at a time. A segment that decodes to a path
// separator ('/' or '\\') or a NUL byte would change which file is meant, so
// such a path, like a malformed escape, gives nullopt.
std::optional<std::string> decode_url_path(std::string_view encoded_path);

// The inverse for file paths: every byte outside the unreserved set of each
// segment is escaped; '/' separates segments and is kept.
std::string encode_url_path(std::string_view path);

}  // namespace tidelark::web
