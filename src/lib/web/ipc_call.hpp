#pragma once

// Running a call of the page's protocol (call_protocol.hpp) through the
// command table.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "lib/web/call_protocol.hpp"

namespace tidelark::web {

// The arguments in a call's body; an empty body is no arguments.
std::expected<CallArgs, std::string> call_args(std::string_view body);

// 200 with the result, or 400 with the error text as a JSON string.
CallAnswer call_answer(const CommandResult& result);

// Runs the command `name` through the dispatcher with the arguments in
// `body`, parsed on the thread that runs the command. `done` gets the answer
// on that thread, made into text there.
void run_call(Dispatcher& dispatcher, const std::string& name, std::string body, std::function<void(CallAnswer)> done);

}  // namespace tidelark::web
