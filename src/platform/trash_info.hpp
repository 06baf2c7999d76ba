#pragma once

#include <optional>
#include <string>

namespace tidelark::platform {

// The Path= value of a freedesktop .trashinfo, with its %XX escapes decoded.
// As GLib's own unescaping: a malformed escape or an escaped NUL makes it
// unreadable. Wine's recycle bin keeps the same files, so both forms read
// them.
std::optional<std::string> trash_info_path(const std::string& info);

}  // namespace tidelark::platform
