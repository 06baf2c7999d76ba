#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/linux/unique_fd.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace tidelark::platform {

namespace {

// Starts `exec_path` with argv[0] `program`; `keep` (when >= 0) is a
// close-on-exec descriptor the child keeps open across its exec.
std::expected<StartedProcess, std::string> spawn_detached(const char* exec_path, const std::filesystem::path& program,
                                                          const std::vector<std::string>& args, int keep) {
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
  // dup2 onto itself clears close-on-exec in the child only.
  if (keep >= 0) posix_spawn_file_actions_adddup2(&actions, keep, keep);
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
  int rc = posix_spawn(&pid, exec_path, &actions, &attributes, argv.data(), environ);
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

}  // namespace

std::expected<StartedProcess, std::string> start_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  return spawn_detached(program.c_str(), program, args, -1);
}

std::expected<StartedProcess, std::string> start_detached_image(std::string_view image,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args) {
  Fd writer(::memfd_create(program.filename().c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (writer.get() < 0) return std::unexpected(last_os_error_text());
  for (std::size_t at = 0; at < image.size();) {
    const ssize_t n = ::write(writer.get(), image.data() + at, image.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(last_os_error_text());
    at += static_cast<std::size_t>(n);
  }
  if (::fcntl(writer.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::unexpected(last_os_error_text());
  }
  // exec refuses a file that is open for writing, so the child starts from
  // a read-only descriptor of the sealed copy; a script's interpreter reads
  // it through the same /proc path.
  const std::string writer_path = "/proc/self/fd/" + std::to_string(writer.get());
  Fd reader(::open(writer_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (reader.get() < 0) return std::unexpected(last_os_error_text());
  writer.reset();
  const std::string exec_path = "/proc/self/fd/" + std::to_string(reader.get());
  return spawn_detached(exec_path.c_str(), program, args, reader.get());
}

}  // namespace tidelark::platform
