#pragma once

// Shared test helpers: real temp folders, environment overrides, and running
// the real tidelark-cli as a child process.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidelark::test {

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points every per-user folder of the program at a temp folder for one
// scope: HOME and the XDG folders on Linux, LocalAppData on Windows.
class IsolatedHome {
 public:
  IsolatedHome();
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path settings_file() const;
  // Where the batch journals and the caches (thumbnails, updates) go.
  std::filesystem::path journal_dir() const;
  std::filesystem::path cache_dir() const;

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal or timed out
  std::string out;
  std::string err;
  bool timed_out = false;
  long peak_rss_kib = 0;  // the child's peak resident memory
};

// Runs a program with arguments (no shell), with the current environment plus
// `env` (a value of nullopt removes the variable), and empty stdin.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env = {},
                          double timeout_seconds = 60);

// tidelark-cli invoke NAME [ARGS].
ProcessResult run_cli(const std::string& command, const std::optional<std::string>& json_args = std::nullopt,
                      const std::map<std::string, std::optional<std::string>>& env = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// The real sample media in tests/fixtures.
std::filesystem::path fixtures_dir();

}  // namespace tidelark::test
