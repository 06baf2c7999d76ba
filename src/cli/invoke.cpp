/*
 * Runs one named backend command with JSON arguments taken from the command line or standard
 * input. The arguments are parsed before the backend is built, so a usage fault ends the run
 * without one.
 */
#include <cstdio>
#include <iostream>

#include "cli/app.hpp"

namespace tidelark::cli {
namespace {

constexpr const char* kInvokeHelp =
    "usage: tidelark-cli invoke NAME [JSON-ARGS]\n"
    "  Runs the command NAME with the JSON object JSON-ARGS (default {};\n"
    "  \"-\" reads it from standard input, for arguments too long for a command line).\n"
    "  Prints the result as JSON and exits 0, or prints the error as a JSON\n"
    "  string on stderr and exits 1.\n";

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "tidelark-cli: " << problem << "\n";
  std::cerr << kInvokeHelp;
  return kUsage;
}

}  // namespace

int run_invoke(const Arguments& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kInvokeHelp;
    return kDone;
  }
  if (args.empty()) return usage("missing command name");
  if (args.size() > 2) return usage("too many arguments");
  // Starts as empty arguments, which is what the command gets when JSON-ARGS is left out.
  std::expected<CallArgs, json::ParseFault> call_args = CallArgs{};
  if (args.size() == 2) {
    if (args[1] == "-") {
      std::string text;
      // Blocks of 65536 bytes; the append takes just the n bytes fread delivered, so a short last
      // block adds no leftovers.
      char buffer[1 << 16];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) text.append(buffer, n);
      call_args = read_call_args(text);
    } else {
      call_args = read_call_args(args[1]);
    }
    if (!call_args) {
      const auto& fault = call_args.error();
      if (fault.kind == json::ParseFault::Kind::Syntax) return usage("JSON-ARGS is not valid JSON");
      return usage("JSON-ARGS refused: " + fault.text);
    }
  }
  Backend backend;
  CommandResult result = backend.call(args[0], std::move(*call_args));
  if (result) {
    std::cout << json::dump(*result) << std::endl;
    return kDone;
  }
  // Wrapping the text in Json prints it quoted and escaped, so scripts can parse stderr too.
  std::cerr << json::dump(Json(result.error())) << std::endl;
  return kFailed;
}

}  // namespace tidelark::cli
