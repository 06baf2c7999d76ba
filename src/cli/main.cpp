// tidelark-cli: runs one command of the program's command table from the shell,
// with the same settings file as the window.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "commands/dispatcher.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tidelark-cli invoke NAME [JSON-ARGS]\n"
    "  Runs the command NAME with the JSON object JSON-ARGS (default {};\n"
    "  \"-\" reads it from standard input, for arguments too long for a command line).\n"
    "  Prints the result as JSON and exits 0, or prints the error as a JSON\n"
    "  string on stderr and exits 1.\n";

int usage(const std::string& problem) {
  // Run without any words, the program passes an empty problem, so the usage text stands alone.
  if (!problem.empty()) std::cerr << "tidelark-cli: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidelark;
  if (argc < 3 || std::string(argv[1]) != "invoke") return usage(argc < 2 ? "" : "missing command name");
  if (argc > 4) return usage("too many arguments");
  // Empty arguments stand in when JSON-ARGS is left out; a failed parse replaces them with an
  // empty optional, which is tested below.
  std::optional<CallArgs> args = CallArgs{};
  if (argc == 4) {
    if (std::string(argv[3]) == "-") {
      std::string text;
      char buffer[1 << 16];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) text.append(buffer, n);
      args = parse_call_args(text);
    } else {
      args = parse_call_args(argv[3]);
    }
    if (!args) return usage("JSON-ARGS is not valid JSON");
  }

  // Built in order of dependence. Locals are destroyed in reverse, so the dispatcher goes before
  // the table, context and settings it was made from.
  auto config = ConfigManager::create();
  AppContext context{*config, [](int code) {
                       // install_update ends the program; make sure what we printed is out.
                       std::fflush(stdout);
                       std::fflush(stderr);
                       // _Exit runs no destructors or exit handlers and need not flush stdio,
                       // hence the two flushes before it.
                       std::_Exit(code);
                     }};
  CommandTable table = make_command_table();
  Dispatcher dispatcher(table, context);
  CommandResult result = dispatcher.call_and_wait(argv[2], std::move(*args));
  if (result) {
    std::cout << json::dump(*result) << std::endl;
    return 0;
  }
  // As a Json value the error is printed quoted and escaped, so a caller can parse it like a
  // result.
  std::cerr << json::dump(Json(result.error())) << std::endl;
  return 1;
}
