#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/unique_fd.hpp"

extern char** environ;

namespace tidelark::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr long kStopCheckMs = 20;

// Exited (a zombie we have not reaped yet, so its pid and group stay ours).
bool has_exited(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads what is there, keeping at most `max` bytes in all; false at end of
// file, on error, or once more than `max` came (`over` is then set).
bool read_available(int fd, std::string& out, std::size_t max, bool& over) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      auto got = static_cast<std::size_t>(n);
      if (got > max - out.size()) {
        out.append(buffer, max - out.size());
        over = true;
        return false;
      }
      out.append(buffer, got);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

void end_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

RunResult run_and_capture(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit, std::size_t max_output, const std::stop_token& stop) {
  RunResult result;
  if (program.empty() || stop.stop_requested()) return result;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);
  // Only our end is non-blocking: the child's writes must block when the pipe is full.
  ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  write_end.reset();
  if (rc != 0) return result;

  // A pidfd tells us when the child ends even if something it started keeps
  // the pipe open; without one, fall back to checking every few milliseconds.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const auto deadline = Clock::now() + limit;
  bool pipe_open = true;
  bool over = false;
  for (;;) {
    if (over) {
      result.status = RunStatus::TooMuchOutput;
      break;
    }
    if (has_exited(pid)) {
      if (pipe_open) read_available(read_end.get(), result.out, max_output, over);
      result.status = over ? RunStatus::TooMuchOutput : RunStatus::Finished;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.status = RunStatus::TimedOut;
      result.out.clear();
      break;
    }
    if (stop.stop_requested()) {
      result.status = RunStatus::Stopped;
      result.out.clear();
      break;
    }
    // Stop requests are seen between waits.
    if (stop.stop_possible()) left = std::min<long>(left, kStopCheckMs);
    pollfd fds[2] = {{pipe_open ? read_end.get() : -1, POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
    long wait_ms = pidfd.get() >= 0 ? left : std::min<long>(left, 5);
    if (!pipe_open && pidfd.get() < 0) wait_ms = std::min<long>(left, 1);
    ::poll(fds, 2, static_cast<int>(wait_ms));
    if (pipe_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      pipe_open = read_available(read_end.get(), result.out, max_output, over);
    }
  }
  end_group_and_reap(pid);
  return result;
}

long current_process_id() { return static_cast<long>(::getpid()); }

}  // namespace tidelark::platform
