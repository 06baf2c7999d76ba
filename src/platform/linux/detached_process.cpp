#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

extern char** environ;

namespace tidelark::platform {

std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child must not inherit our blocked or ignored signals, and must not
  // end with our terminal's process group.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // glibc reports a failed exec (missing file, no permission, unknown format)
  // here, not as an exit code of the child.
  int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return std::unexpected(os_error_text(rc));

  // Not waited for by the caller; this thread only collects the exit status
  // so the process table keeps no zombie.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    // NOLINTNEXTLINE(bugprone-empty-catch): the child runs either way; it started, so that is the answer.
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by init once we exit.
  }
  return StartedProcess{static_cast<int>(pid)};
}

}  // namespace tidelark::platform
