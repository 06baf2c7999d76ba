#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_times.hpp"

namespace tidelark::platform {

// The Path= value of a freedesktop .trashinfo, with its %XX escapes decoded.
// As GLib's own unescaping: a malformed escape or an escaped NUL makes it
// unreadable. Wine's recycle bin keeps the same files, so both forms read
// them.
std::optional<std::string> trash_info_path(const std::string& info);

// What a $I file of a Windows recycle bin records of the item beside it.
struct RecycledItem {
  std::u16string original;  // the full path it was deleted from, as stored
  std::uint64_t size = 0;
  FileTimestamp deleted;
};

// The content of a $I file: an 8-byte version, the size, the deletion time
// (FILETIME), then the path, NUL-terminated: in 260 characters in version 1,
// after a 4-byte count of characters in version 2 (Windows 10 on). Nothing
// for a file of another length than its version gives, or whose path is
// empty, unterminated or not absolute.
std::optional<RecycledItem> recycled_item(std::string_view bytes);

}  // namespace tidelark::platform
