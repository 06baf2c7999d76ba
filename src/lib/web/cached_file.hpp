#pragma once

// The rule of the local-file URL: the page may load files of one folder (the
// thumbnail cache) and nothing else.

#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark::web {

struct FileAnswer {
  int status = 404;  // 200, 403 (outside the folder or a suspicious path) or 404
  std::string body;
  std::string content_type;
};

// Serves `path` (an absolute path in the "/" form of a URL, already decoded:
// platform::path_from_url_path) only when it is a regular
// file that, with every symlink resolved, lies inside `allowed_root`.
// "." or ".." segments, relative paths and NUL bytes are refused outright.
FileAnswer read_allowed_file(std::string_view path, const std::filesystem::path& allowed_root);

// The same for the path of a local-file URL, percent-encoded per segment;
// encoded separators are refused.
FileAnswer read_allowed_url_path(std::string_view encoded_path, const std::filesystem::path& allowed_root);

}  // namespace tidelark::web
