/*
 * Carries a call from body text to answer text: run_call gives the dispatcher one callback that
 * parses the body and one that turns the command's result into an answer for `done`.
 */
#include "lib/web/ipc_call.hpp"

#include <memory>

namespace tidelark::web {

std::expected<CallArgs, std::string> call_args(std::string_view body) {
  if (body.empty()) return CallArgs{};
  auto parsed = read_call_args(body);
  if (parsed) return std::move(*parsed);
  // Syntax errors get a fixed text; other faults pass on the parser's own reason.
  if (parsed.error().kind == json::ParseFault::Kind::Syntax) {
    return std::unexpected(std::string("the arguments are not valid JSON"));
  }
  return std::unexpected("the arguments are refused: " + parsed.error().text);
}

CallAnswer call_answer(const CommandResult& result) {
  if (result) return {200, json::dump(*result)};
  return {400, json::dump(Json(result.error()))};
}

void run_call(Dispatcher& dispatcher, const std::string& name, std::string body, std::function<void(CallAnswer)> done) {
  // Shared, as std::function copies what it holds; freed once parsed.
  auto held = std::make_shared<std::string>(std::move(body));
  dispatcher.call_deferred(
      name,
      [held] {
        auto args = call_args(*held);
        // Swapping with an empty string releases the buffer, which clear() need not do. A second
        // run would see an empty body and return no arguments.
        std::string().swap(*held);
        return args;
      },
      [done = std::move(done)](CommandResult result) { done(call_answer(result)); });
}

}  // namespace tidelark::web
