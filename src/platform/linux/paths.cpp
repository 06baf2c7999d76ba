/*
 * Works out the per-user folders, taking environment variables first and fixed defaults after.
 * Settings, journal and cache root try an absolute XDG variable, then a folder under home_dir, and
 * fall back to temp_dir when there is neither. The functions only compose paths and create no
 * folder.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tidelark::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // Empty and relative values count as unset, so the result never depends on the working
  // directory.
  if (value == nullptr || value[0] != '/') return {};
  return std::filesystem::path(value);
}

// $VAR when it is absolute, else home/<fallback>; empty when there is no home.
std::filesystem::path xdg_dir(const char* var, const char* fallback) {
  if (auto dir = absolute_env(var); !dir.empty()) return dir;
  auto home = home_dir();
  if (home.empty()) return {};
  return home / fallback;
}

}  // namespace

std::filesystem::path home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r also returns 0 when no entry matches, so result needs its own check. pw_dir points
  // into buffer and is copied before that goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return std::filesystem::path(result->pw_dir);
  }
  return {};
}

std::filesystem::path temp_dir() {
  if (auto dir = absolute_env("TMPDIR"); !dir.empty()) return dir;
  return "/tmp";
}

std::filesystem::path settings_dir() {
  auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
  if (base.empty()) return temp_dir() / "tidelark";
  return base / "com.wendmoor.tidelark";
}

std::filesystem::path journal_dir() {
  auto base = xdg_dir("XDG_STATE_HOME", ".local/state");
  if (base.empty()) return temp_dir() / "tidelark" / "journal";
  return base / "com.wendmoor.tidelark" / "journal";
}

// Stays empty without a home; cache_root is the one that substitutes temp_dir.
std::filesystem::path user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path cache_root() {
  auto base = user_cache_dir();
  if (base.empty()) base = temp_dir();
  return base / "Tidelark";
}

std::filesystem::path thumbnail_dir() { return cache_root() / "thumbnails"; }

std::filesystem::path update_dir() { return cache_root() / "updates"; }

}  // namespace tidelark::platform
