#pragma once

// The page's call protocol, shared by every front door (the window's bridge,
// the dev server): POST /ipc/NAME with the JSON arguments as the body,
// answered with a status and a JSON body. Each door keeps only its transport.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace tidelark::web {

inline constexpr std::string_view kIpcPrefix = "/ipc/";

// Answered by the front door itself, not by the command table.
inline constexpr std::string_view kFolderPickerCall = "plugin:dialog|open";

// The largest call the page makes is a rename batch: about 100 bytes a file.
inline constexpr std::uint64_t kMaxCallBody = std::uint64_t{64} * 1024 * 1024;
inline constexpr std::string_view kBodyTooLarge = "the request body is too large";

// The command name from the rest of the path after kIpcPrefix, decoded;
// nullopt when it is empty or malformed.
std::optional<std::string> call_name(std::string_view encoded);
inline constexpr std::string_view kMalformedName = "malformed command name";

// The arguments in a call's body; an empty body is no arguments.
std::expected<CallArgs, std::string> call_args(std::string_view body);

struct CallAnswer {
  int status = 200;
  std::string body;  // JSON text
};
inline constexpr const char* kAnswerContentType = "application/json; charset=utf-8";

// 200 with the result, or 400 with the error text as a JSON string.
CallAnswer call_answer(const CommandResult& result);

// `status` with the reason as a JSON string.
CallAnswer refusal(int status, std::string_view why);

// Runs the command `name` through the dispatcher with the arguments in
// `body`, parsed on the thread that runs the command. `done` gets the answer
// on that thread, made into text there.
void run_call(Dispatcher& dispatcher, const std::string& name, std::string body, std::function<void(CallAnswer)> done);

}  // namespace tidelark::web
