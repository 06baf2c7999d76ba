#pragma once

// Reading a sub-command's arguments: positionals, switches, and options
// that take a value ("--format X" or "--format=X").

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tidelark::cli {

struct ParsedOptions {
  std::vector<std::string> positionals;
  std::set<std::string> switches;
  std::map<std::string, std::string> values;                   // the last value of each
  std::map<std::string, std::vector<std::string>> all_values;  // every value, for options given more than once
  std::optional<std::string> fault;                            // a usage fault, when there is one

  bool has(const std::string& name) const { return switches.contains(name); }
  std::optional<std::string> value(const std::string& name) const;
  std::vector<std::string> values_of(const std::string& name) const;
};

// `switches` and `valued` list the names with their "--". "--" ends the
// options; "-" alone is a positional.
ParsedOptions parse_options(const std::vector<std::string>& args, const std::set<std::string>& switches,
                            const std::set<std::string>& valued);

}  // namespace tidelark::cli
