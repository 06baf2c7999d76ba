// tidelark-cli invoke, the same on every system: run_process does the
// system's part.

#include "support/test_support.hpp"

namespace tidelark::test {

ProcessResult run_cli(const std::string& command, const std::optional<std::string>& json_args,
                      const std::map<std::string, std::optional<std::string>>& env) {
  std::vector<std::string> argv = {TIDELARK_CLI_PATH, "invoke", command};
  if (json_args) argv.push_back(*json_args);
  return run_process(argv, env);
}

}  // namespace tidelark::test
