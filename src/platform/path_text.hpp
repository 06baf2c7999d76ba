#pragma once

#include <string>
#include <string_view>

namespace tidelark::platform {

// Bytes as UTF-8 text: every maximal ill-formed subsequence becomes one
// U+FFFD, the way the Unicode standard recommends, so the same name always
// shows the same way.
std::string utf8_lossy(std::string_view bytes);

// A file-system name or path (native form) as UTF-8 text for the interface.
std::string path_text(std::string_view native);

}  // namespace tidelark::platform
