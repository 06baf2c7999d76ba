// 1. A folder of FILE-COUNT photos (default 10,000): `tidelark-cli rename DIR
//    --json` (scan, plan, marks, conflict check, JSON out) against
//    `tidelark-cli invoke scan_files` on the same folder, both as whole
//    processes with stdout to /dev/null, warm cache, alternated; prints each
//    run and the ratio of the medians.
// 2. Duplicate numbering: 8,000 files sharing one second. preview_rename as
//    it is, and the numbering alone, now and as it was (a search from (1)
//    for every duplicate).
//
// usage: bench_cli [FILE-COUNT] [PARENT-FOLDER]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/naming.hpp"
#include "core/renamer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_cli: %s\n", what.c_str());
  std::exit(1);
}

// Files named IMG_nnnnn.jpg whose modified times advance one second every
// three files, so names clash in small groups as in a burst of shots.
void lay_out(const fs::path& dir, int count, bool one_second) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    const fs::path file = dir / name;
    std::ofstream(file) << "not a real picture " << i;
    fs::last_write_time(file, one_second ? base : base + std::chrono::seconds(i / 3));
  }
}

double time_cli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) die("spawn");
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 3) die("tidelark-cli failed: " + args[1]);
  return ms;
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

// The numbering as it was: every duplicate searched from (1).
std::string take_from_one(std::set<std::string>& given, const std::string& candidate) {
  if (given.insert(candidate).second) return candidate;
  auto dot = candidate.rfind('.');
  for (unsigned long n = 1;; ++n) {
    std::string name = candidate.substr(0, dot) + "(" + std::to_string(n) + ")" + candidate.substr(dot);
    if (given.insert(name).second) return name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path dir = parent / "tidelark-bench-cli";

  lay_out(dir, count, false);
  const std::string cli = TIDELARK_CLI_PATH;
  const std::string scan_args = "{\"folderPath\": \"" + dir.string() + "\"}";
  // Warm the page cache and the program.
  time_cli({cli, "invoke", "scan_files", scan_args});
  time_cli({cli, "rename", dir.string(), "--json"});
  std::vector<double> scans;
  std::vector<double> renames;
  for (int round = 0; round < 5; ++round) {
    scans.push_back(time_cli({cli, "invoke", "scan_files", scan_args}));
    renames.push_back(time_cli({cli, "rename", dir.string(), "--json"}));
    std::printf("round %d: scan_files %.1f ms, rename --json %.1f ms\n", round, scans.back(), renames.back());
  }
  std::printf("%d files: scan_files median %.1f ms, rename --json median %.1f ms, ratio %.2fx\n", count, median(scans),
              median(renames), median(renames) / median(scans));

  constexpr int kSameSecond = 8000;
  lay_out(dir, kSameSecond, true);
  auto start = Clock::now();
  tidelark::core::RenameParams params;
  params.folder_path = dir.string();
  auto plan = tidelark::core::preview_rename(params, tidelark::AppConfig{});
  std::printf("preview_rename, %d files in one second: %.1f ms (%zu entries, last %s)\n", kSameSecond, ms_since(start),
              plan.size(), plan.empty() ? "-" : plan.back().new_name.c_str());

  const std::string candidate = "2024-01-02 030405.jpg";
  start = Clock::now();
  tidelark::core::DuplicateNamer namer;
  for (int i = 0; i < kSameSecond; ++i) namer.take(candidate);
  const double now_ms = ms_since(start);
  start = Clock::now();
  std::set<std::string> given;
  for (int i = 0; i < kSameSecond; ++i) take_from_one(given, candidate);
  const double before_ms = ms_since(start);
  std::printf("numbering alone, %d duplicates: now %.1f ms, searching from (1) %.1f ms (%.0fx)\n", kSameSecond, now_ms,
              before_ms, before_ms / now_ms);
  fs::remove_all(dir);
  return 0;
}
