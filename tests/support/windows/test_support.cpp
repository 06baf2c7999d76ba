// The shared test helpers for the Windows build (run under Wine in CI).
// run_process and run_cli are not here yet: the CLI is not part of the
// Windows build so far.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_support.hpp"

namespace tidelark::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto candidate = base / ("tidelark-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(counter++));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  // An empty value removes the variable on Windows.
  _putenv_s(name_.c_str(), value ? value->c_str() : "");
}

ScopedEnv::~ScopedEnv() { _putenv_s(name_.c_str(), old_ ? old_->c_str() : ""); }

IsolatedHome::IsolatedHome()
    : home_("HOME", dir_.path().string()),
      config_("XDG_CONFIG_HOME", (dir_.path() / ".config").string()),
      cache_("XDG_CACHE_HOME", (dir_.path() / ".cache").string()),
      data_("XDG_DATA_HOME", (dir_.path() / ".local/share").string()),
      state_("XDG_STATE_HOME", (dir_.path() / ".local/state").string()),
      runtime_("XDG_RUNTIME_DIR", std::nullopt) {}

std::filesystem::path IsolatedHome::settings_file() const {
  return dir_.path() / ".config/com.wendmoor.tidelark/config.json";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::filesystem::path fixtures_dir() { return std::filesystem::u8path(TIDELARK_FIXTURES_DIR); }

}  // namespace tidelark::test
