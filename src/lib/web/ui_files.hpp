#pragma once

// The interface files built into the executable, gzip-compressed, and how a
// request path finds one of them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidelark::web {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-1a2b.js", ...
  const unsigned char* gzip_data;
  size_t gzip_size;
  size_t size;  // uncompressed
};

// The table generated from the built interface (library tidelark_ui_files).
std::span<const EmbeddedFile> embedded_ui_files();

struct UiFile {
  std::string path;  // the table key that answered
  std::string content;
  std::string content_type;
};

// "/" and "/index.html" give the index; any other path its file; nullopt when
// the table has no such file. Query and fragment are not part of `path`.
std::optional<UiFile> find_ui_file(std::span<const EmbeddedFile> files, std::string_view path);

// Inflates a gzip member; nullopt when the data is damaged or its length is
// not `expected_size`.
std::optional<std::string> gunzip(std::span<const unsigned char> data, size_t expected_size);

}  // namespace tidelark::web
