/*
 * Decodes a command name from a call's path and wraps refusal reasons as JSON strings, so that
 * refused calls also carry JSON.
 */
#include "lib/web/call_protocol.hpp"

#include "config/json_read.hpp"
#include "platform/percent_decode.hpp"

namespace tidelark::web {

std::optional<std::string> call_name(std::string_view encoded) {
  auto name = platform::percent_decode(encoded);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

CallAnswer refusal(int status, std::string_view why) { return {status, json::dump(json::Json(std::string(why)))}; }

}  // namespace tidelark::web
