// Thumbnails of the first screen of rows, as the window asks for them: the
// folder is scanned through the real dispatcher, then the first ROWS files
// of the list get get_thumbnail calls, at most 6 outstanding (the page's
// queue), with an empty thumbnail cache. Prints the time from the first call
// to the last answer; scan_bench --slow-fs runs it on the slow mount, where
// it also prints the file-system calls the thumbnails cost (slowfs counts them).
//   first_screen DIR [ROWS]   (ROWS defaults to 14: 800 px of 56 px rows)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// slowfs's counts of the calls it served, by kind; empty elsewhere.
std::map<std::string, unsigned long> slowfs_calls(const std::string& folder) {
  std::map<std::string, unsigned long> counts;
  std::ifstream in(fs::path(folder) / ".slowfs-calls");
  std::string kind;
  unsigned long count = 0;
  while (in >> kind >> count) counts[kind] = count;
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_screen DIR [ROWS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 14;
  // A cache and settings of its own, so every thumbnail is made afresh.
  const fs::path home = fs::temp_directory_path() / ("tidelark-first-screen-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  auto config = tidelark::ConfigManager::create();
  tidelark::AppContext context{*config, [](int) {}};
  const auto table = tidelark::make_command_table();
  int status = 0;
  {
    tidelark::Dispatcher dispatcher(table, context);
    const auto scan_start = Clock::now();
    auto listed = dispatcher.call_and_wait("scan_files", tidelark::Json{{"folderPath", folder}});
    const double scan_ms = ms_since(scan_start);
    if (!listed || listed->empty()) {
      std::fprintf(stderr, "first_screen: nothing listed in %s\n", folder.c_str());
      fs::remove_all(home);
      return 1;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t sent = 0;
    std::size_t answered = 0;
    std::size_t made = 0;
    std::vector<std::pair<double, std::string>> took;
    const std::size_t wanted = std::min(rows, listed->size());
    const auto calls_before = slowfs_calls(folder);
    const auto start = Clock::now();
    std::unique_lock lock(mutex);
    while (answered < wanted) {
      while (sent < wanted && sent - answered < 6) {
        const std::string path = (*listed)[sent++]["path"].get<std::string>();
        lock.unlock();
        const auto sent_at = Clock::now();
        dispatcher.call("get_thumbnail", tidelark::Json{{"filePath", path}},
                        [&, path, sent_at](tidelark::CommandResult result) {
                          std::lock_guard hold(mutex);
                          took.emplace_back(ms_since(sent_at), fs::path(path).filename().string());
                          ++answered;
                          if (result && !result->get<std::string>().empty()) ++made;
                          changed.notify_all();
                        });
        lock.lock();
      }
      changed.wait(lock);
    }
    const double ms = ms_since(start);
    const auto calls_after = slowfs_calls(folder);
    std::printf("  first screen: %zu thumbnails (%zu made) in %.1f ms   target 1000 ms, ratio %.2f  (scan %.1f ms)\n",
                wanted, made, ms, ms / 1000.0, scan_ms);
    std::sort(took.rbegin(), took.rend());
    std::printf("    slowest:");
    for (std::size_t i = 0; i < std::min<std::size_t>(4, took.size()); ++i) {
      std::printf(" %s %.0f ms%s", took[i].second.c_str(), took[i].first,
                  i + 1 < std::min<std::size_t>(4, took.size()) ? "," : "\n");
    }
    if (!calls_after.empty()) {
      // Extractions past their deadline may still be reading: counted as far as they got.
      std::printf(
          "    file-system calls per thumbnail: %.1f (",
          static_cast<double>(calls_after.at("total") - calls_before.at("total")) / static_cast<double>(wanted));
      const char* separator = "";
      for (const auto& [kind, count] : calls_after) {
        const unsigned long spent = count - calls_before.at(kind);
        if (kind == "total" || spent == 0) continue;
        std::printf("%s%s %.1f", separator, kind.c_str(), static_cast<double>(spent) / static_cast<double>(wanted));
        separator = ", ";
      }
      std::printf(")\n");
    }
    status = made > 0 ? 0 : 1;
  }
  fs::remove_all(home);
  return status;
}
