/*
 * Prints settings or changes one of them through the backend's get_config and set_config commands.
 * Both directions start from the whole configuration: get prints from it, and set changes one key
 * in a copy and sends the whole copy back. set_config decides whether a value fits, so this code
 * holds no table of setting types.
 */
#include <iostream>

#include "cli/app.hpp"
#include "cli/options.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kHelp =
    "usage: tidelark-cli config get [KEY] [--json]\n"
    "       tidelark-cli config set KEY VALUE [--json]\n"
    "\n"
    "Reads or changes the settings the window and this program share\n"
    "(config.json). `get` without KEY prints every setting.\n"
    "VALUE is read as JSON when that gives the setting's type (true, 5, null,\n"
    "[\"/a\"]), else taken as text: config set date_format YYYYMMDD_HHmmss.\n"
    "\n"
    "  --json   print values as JSON\n";

std::string plain(const Json& value) { return value.is_string() ? value.get<std::string>() : json::dump(value); }

std::string known_keys(const Json& config) {
  std::string out;
  for (const auto& [key, value] : config.items()) out += (out.empty() ? "" : ", ") + key;
  return out;
}

}  // namespace

int run_config(const Arguments& args) {
  const auto options = parse_options(args, {"--json", "--help", "-h"}, {});
  if (auto done = help_or_fault(options, "config", kHelp)) return *done;
  const auto& words = options.positionals;
  if (words.empty() || (words[0] != "get" && words[0] != "set"))
    return usage_error("config", "config needs get or set");
  const bool get = words[0] == "get";
  // `words` still includes get or set itself, hence one or two words for get and exactly three for
  // set.
  if (get ? words.size() > 2 : words.size() != 3) {
    return usage_error("config", get ? "config get takes at most one KEY" : "config set takes KEY and VALUE");
  }
  Backend backend;
  auto config = backend.call("get_config", Json::object());
  if (!config) {
    report_error(config.error());
    return kFailed;
  }
  // Checked for get and set alike, so set cannot add a key the configuration lacks.
  if (words.size() >= 2 && !config->contains(words[1])) {
    return usage_error("config", "unknown setting " + words[1] + " (settings: " + known_keys(*config) + ")");
  }
  const bool as_json = options.has("--json");
  if (get) {
    if (words.size() == 1) {
      if (as_json) {
        std::cout << json::dump(*config, 2) << "\n";
      } else {
        for (const auto& [key, value] : config->items()) std::cout << key << " = " << plain(value) << "\n";
      }
    } else {
      const Json& value = config->at(words[1]);
      std::cout << (as_json ? json::dump(value) : plain(value)) << "\n";
    }
    return kDone;
  }

  const std::string& key = words[1];
  const std::string& text = words[2];
  // A value that parses as JSON is tried first; set_config's own reading
  // decides whether it fits, and a text setting then gets the text as is.
  auto parsed = json::parse_bounded(text);
  // Text that is not JSON becomes a discarded value, which skips the first attempt below.
  Json typed = parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
  // Starts as an error so that the text attempt runs when the first was skipped.
  CommandResult saved = std::unexpected(std::string());
  Json updated = *config;
  if (!typed.is_discarded()) {
    updated[key] = typed;
    saved = backend.call("set_config", Json{{"config", updated}});
  }
  // 2024 is first sent as a number; if that is refused, it is sent again as the text "2024". A
  // refused JSON string such as "abc" in quotes is not retried with its quotes as part of the
  // text.
  if (!saved && (typed.is_discarded() || !typed.is_string())) {
    Json as_text = *config;
    as_text[key] = text;
    auto second = backend.call("set_config", Json{{"config", as_text}});
    if (second) {
      updated = std::move(as_text);
      saved = std::move(second);
    } else if (typed.is_discarded()) {
      // The error of the text attempt is kept only when there was no JSON attempt; otherwise the
      // first error stands.
      saved = std::move(second);
    }
  }
  if (!saved) {
    report_error(key + ": " + saved.error());
    return kFailed;
  }
  std::cout << (as_json ? json::dump(updated.at(key)) : key + " = " + plain(updated.at(key))) << "\n";
  return kDone;
}

}  // namespace tidelark::cli
