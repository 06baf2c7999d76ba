#pragma once

#include <string>
#include <string_view>

namespace tidelark::web {

// The MIME type of a file name's extension (case-insensitive);
// "application/octet-stream" when the extension is not known.
std::string_view mime_type_for(std::string_view file_name);

// mime_type_for plus "; charset=utf-8" for text types, which our bundles are.
std::string content_type_for(std::string_view file_name);

}  // namespace tidelark::web
