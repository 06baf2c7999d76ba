#pragma once

// The page's call protocol, shared by every front door (the window's bridge
// on each system, the dev server): POST /ipc/NAME with the JSON arguments as
// the body, answered with a status and a JSON body. Each door keeps only its
// transport.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidelark::web {

inline constexpr std::string_view kIpcPrefix = "/ipc/";

// Answered by the front door itself, not by the command table.
inline constexpr std::string_view kFolderPickerCall = "plugin:dialog|open";

// The largest call the page makes is a rename batch: about 330 bytes a file
// and its two paths, so 100,000 files in a folder of 260 characters (the
// longest a Windows folder usually is) are 85 MB.
inline constexpr std::uint64_t kMaxCallBody = std::uint64_t{128} * 1024 * 1024;
inline constexpr std::string_view kBodyTooLarge = "the request body is too large";

// The command name from the rest of the path after kIpcPrefix, decoded;
// nullopt when it is empty or malformed.
std::optional<std::string> call_name(std::string_view encoded);
inline constexpr std::string_view kMalformedName = "malformed command name";

struct CallAnswer {
  int status = 200;
  std::string body;  // JSON text
};
inline constexpr const char* kAnswerContentType = "application/json; charset=utf-8";

// `status` with the reason as a JSON string.
CallAnswer refusal(int status, std::string_view why);

}  // namespace tidelark::web
