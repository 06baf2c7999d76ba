#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace tidelark::platform {

enum class RunStatus {
  Finished,       // ran to its end (whatever its exit status)
  NotStarted,     // not found, not executable, empty program path
  TimedOut,       // still running at the time limit: killed
  TooMuchOutput,  // wrote more than it may: killed, `out` holds the first part
  Stopped,        // `stop` was requested while it ran: killed, `out` empty
};

struct RunResult {
  RunStatus status = RunStatus::NotStarted;
  std::string out;  // everything written to standard output
};

// Runs `program` with `args` and no shell. A program without a "/" is looked
// up in PATH. Standard input is empty, standard error is discarded. The child
// gets its own process group; when it ends or the time limit passes, the
// whole group is killed, so nothing it started outlives the call. At most
// `max_output` bytes of standard output are kept; more ends the program. A
// stop request ends it too, within a few dozen milliseconds.
RunResult run_and_capture(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, std::size_t max_output, const std::stop_token& stop = {});

// The id of this process, as the system shows it.
long current_process_id();

}  // namespace tidelark::platform
