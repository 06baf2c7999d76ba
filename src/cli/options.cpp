/*
 * Splits a sub-command's words into positionals, switches and valued options in one pass from left
 * to right. The first fault stops the pass and leaves the result half filled, so callers check
 * `fault` before using the rest.
 */
#include "cli/options.hpp"

namespace tidelark::cli {

std::optional<std::string> ParsedOptions::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedOptions::values_of(const std::string& name) const {
  auto it = all_values.find(name);
  return it == all_values.end() ? std::vector<std::string>() : it->second;
}

ParsedOptions parse_options(const std::vector<std::string>& args, const std::set<std::string>& switches,
                            const std::set<std::string>& valued) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      parsed.positionals.insert(parsed.positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      continue;
    }
    const auto equals = arg.find('=');
    // Without "=", find gives npos and substr keeps the whole word; "--by=name" gives "--by".
    const std::string name = arg.substr(0, equals);
    if (valued.contains(name)) {
      if (equals != std::string::npos) {
        parsed.values[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so "--shift -01:00" works.
        parsed.values[name] = args[++i];
      } else {
        parsed.fault = name + " needs a value";
        return parsed;
      }
      parsed.all_values[name].push_back(parsed.values[name]);
    } else if (switches.contains(arg)) {
      parsed.switches.insert(arg);
    } else {
      parsed.fault = "unknown option " + arg;
      return parsed;
    }
  }
  return parsed;
}

}  // namespace tidelark::cli
