#include "platform/path_text.hpp"

namespace tidelark::platform {

// Linux names are plain bytes, usually UTF-8.
std::string path_text(std::string_view native) { return utf8_lossy(native); }

}  // namespace tidelark::platform
