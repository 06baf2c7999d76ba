/*
 * Gives tests temporary folders, scoped environment changes and child processes on POSIX systems.
 * An isolated home combines the first two: it makes a temporary folder and points the per-user
 * variables at it. Those overrides change this process's own environment, which run_process copies
 * for each child, so programs started within the scope see them too. A child's two output pipes
 * are read together under one deadline, and the child is then reaped for its exit code and memory
 * use.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tidelark::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidelark-test-XXXXXX").string();
  // mkdtemp creates the folder and writes its final name over the X's in pattern, so the string
  // must be writable.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors go into ignored because a destructor must not throw; cleanup is best effort.
TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows symlinks, so a link is skipped to leave a target outside the
    // folder alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    }
  }
  // The iterator visits only what is inside, so the top folder needs its own change.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, because the pointer may not stay valid after setenv or unsetenv.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Puts back the value found at construction, or removes the variable if there was none. Nested
// scopes for one name must end in reverse order.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

IsolatedHome::IsolatedHome() {
  const std::pair<const char*, std::optional<std::string>> values[] = {
      {"HOME", dir_.path().string()},
      {"XDG_CONFIG_HOME", (dir_.path() / ".config").string()},
      {"XDG_CACHE_HOME", (dir_.path() / ".cache").string()},
      {"XDG_DATA_HOME", (dir_.path() / ".local/share").string()},
      {"XDG_STATE_HOME", (dir_.path() / ".local/state").string()},
      {"XDG_RUNTIME_DIR", std::nullopt},
  };
  // env_ is declared after dir_ and so destroyed first: the variables are restored before the
  // folder is removed.
  for (const auto& [name, value] : values) env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

std::filesystem::path IsolatedHome::settings_file() const {
  return dir_.path() / ".config/com.wendmoor.tidelark/config.json";
}

std::filesystem::path IsolatedHome::journal_dir() const {
  return dir_.path() / ".local/state/com.wendmoor.tidelark/journal";
}

std::filesystem::path IsolatedHome::cache_dir() const { return dir_.path() / ".cache/Tidelark"; }

namespace {

// Drops each inherited variable that env names, then appends those with a value. A name thus never
// appears both with its old and its new value, and nullopt simply leaves it out.
std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto name = entry.substr(0, entry.find('='));
    if (!env.contains(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env, double timeout_seconds) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the started program; the copies made by dup2
  // on 1 and 2 do not carry the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<char*> args;
  // The pointers refer to the strings in argv, and those in envp to env_strings, so both must live
  // until the spawn call returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto env_strings = merged_environment(env);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // Looks the program up in PATH, and returns the error number itself instead of setting errno.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or reading would never reach end of file and each run
  // would last until the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }

  // One deadline for the whole run; each turn of the loop waits only for what is left of it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      // Leaves the loop but not the function: the killed child is still reaped below, and its exit
      // code becomes -1.
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive while output is still buffered, so the pipe is read until it gives no
      // more.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[65536];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else {
          close(fds[i].fd);
          // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
  // Only a timeout leaves pipes open here.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this one child; a call interrupted by a signal is repeated.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives this figure in KiB.
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes missing parent folders and replaces existing content.
void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::filesystem::path fixtures_dir() { return TIDELARK_FIXTURES_DIR; }

}  // namespace tidelark::test
