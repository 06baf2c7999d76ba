#pragma once

// Starting a program that outlives us.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark::platform {

struct StartedProcess {
  int pid = 0;
};

// Starts `program` (no search path, no shell) with exactly `args` after the
// program name, in a session of its own with stdin from /dev/null, and does
// not wait for it. The child is reaped in the background when it ends, so no
// zombie is left while we run. On failure: the system's error text, e.g.
// "Exec format error (os error 8)".
std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args);

// The same for a program given as its bytes, e.g. an installer whose
// signature was just checked: it starts from a sealed in-memory copy of
// exactly `image`, never from a file that could be swapped between the
// check and the start. `program` is only its name (argv[0]).
std::expected<StartedProcess, std::string> start_detached_image(std::string_view image,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args);

}  // namespace tidelark::platform
