/*
 * Writes and reads the message that carries paths between two processes: a fixed header line, then
 * a JSON array. Decoding is all or nothing, so one bad item discards the whole message.
 */
#include "lib/web/instance_handoff.hpp"

#include "config/json_read.hpp"

namespace tidelark::web {
namespace {

constexpr std::string_view kHeader = "tidelark-open/1\n";

}  // namespace

std::string encode_handoff(const std::vector<std::string>& paths) {
  return std::string(kHeader) + json::dump(json::Json(paths));
}

std::optional<std::vector<std::string>> decode_handoff(std::string_view message) {
  // The size cap counts the header too and is checked before parsing, which bounds the parser's
  // work.
  if (message.size() > kMaxHandoffBytes || !message.starts_with(kHeader)) return std::nullopt;
  auto parsed = json::parse_bounded(message.substr(kHeader.size()));
  if (!parsed || !parsed->is_array() || parsed->size() > kMaxHandoffPaths) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& item : *parsed) {
    if (!item.is_string()) return std::nullopt;
    auto path = item.get<std::string>();
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace tidelark::web
