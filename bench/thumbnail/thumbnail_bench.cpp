// Thumbnail speed, in one run:
//  - cold thumbnails made by `tidelark-cli invoke get_thumbnail` as a whole
//    process (cache emptied before each run) for a 12 MP baseline JPEG, a
//    20 MP JPEG, a 4000 x 3000 PNG, a HEIC and a 1080p MP4, against
//    `djpeg -scale 1/8` (the JPEG decode floor), `vipsthumbnail -s 120` and
//    `ffmpegthumbnailer -s 120` on the same files;
//  - peak memory (max RSS) of each process;
//  - cache hits measured in-process, calling the command directly.
// Runs of the tools are interleaved so they share the machine's load; medians
// are printed. Usage: thumbnail_bench [RUNS] (default 9).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "config/config_manager.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double wall_ms = 0, cpu_ms = 0, max_rss_mb = 0;
  bool ok = false;
};

// Runs argv with stdout and stderr sent to /dev/null; times the whole process.
Sample run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Sample s;
  // The wall time runs from just before the spawn until the process has been reaped, so start-up
  // and exit count too.
  const auto start = Clock::now();
  pid_t pid = 0;
  // The sample goes back with zeros and ok false, which marks the tool's row as FAILED.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return s;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
  // largest RSS among all children so far, so a small tool run after a big one would show the big
  // one's peak.
  wait4(pid, &status, 0, &usage);
  s.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // User plus system time in ms: 300,000 us and 50,000 us give 350. With several threads this can
  // exceed the wall time.
  s.cpu_ms =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  // Linux gives ru_maxrss in KiB.
  s.max_rss_mb = usage.ru_maxrss / 1024.0;
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return s;
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One command line that is run again in each round; samples gains one entry per round.
struct Tool {
  std::string name;
  std::vector<std::string> argv;
  std::vector<Sample> samples;
};

struct Item {
  std::string name;
  fs::path file;
  std::vector<Tool> tools;  // ours first
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char pattern[] = "/tmp/thumbnail-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path cache_home = dir / "cache";
  // Has to come before the first run, which passes environ on to the child, and before the
  // in-process part at the end, which uses this process's own environment.
  setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // Must be the folder in which the program keeps its thumbnails under XDG_CACHE_HOME. If the two
  // differ, the removal before each run empties nothing and the cold figures become cache hits.
  const fs::path cache_dir = cache_home / "Tidelark/thumbnails";

  std::printf("making test files in %s ...\n", dir.c_str());
  const std::string d = dir.string();
  // Photo-like content: fractal plasma with a little sensor noise.
  if (!shell("convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.4 +noise Gaussian " + d + "/base12.png") ||
      !shell("convert " + d + "/base12.png -quality 90 -sampling-factor 2x2 " + d + "/photo12mp.jpg") ||
      !shell("convert -size 5472x3648 -seed 2 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 90 "
             "-sampling-factor 2x2 " +
             d + "/photo20mp.jpg") ||
      !shell("convert -size 4000x3000 -seed 3 plasma:fractal " + d + "/picture.png") ||
      !shell("ffmpeg -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -pix_fmt yuv420p "
             "-c:v libx264 -preset veryfast " +
             d + "/clip1080p.mp4")) {
    std::fprintf(stderr, "could not make the test files\n");
    return 1;
  }
  const fs::path heic = fs::path(TIDELARK_FIXTURES_DIR) / "real/metadata-extractor-images/heic/IMG_2927.HEIC";

  auto ours = [](const fs::path& file) {
    return Tool{
        "tidelark-cli", {TIDELARK_CLI_PATH, "invoke", "get_thumbnail", "{\"filePath\":\"" + file.string() + "\"}"}, {}};
  };
  auto djpeg = [](const fs::path& file) {
    return Tool{"djpeg 1/8", {"djpeg", "-scale", "1/8", "-outfile", "/dev/null", file.string()}, {}};
  };
  // vipsthumbnail replaces %s with the base name of the input, so photo12mp.jpg is written as
  // vips-photo12mp.jpg.
  auto vips = [&](const fs::path& file) {
    return Tool{"vipsthumbnail", {"vipsthumbnail", file.string(), "-s", "120", "-o", d + "/vips-%s.jpg"}, {}};
  };
  auto ffmpegthumbnailer = [&](const fs::path& file) {
    return Tool{"ffmpegthumbnailer", {"ffmpegthumbnailer", "-i", file.string(), "-o", d + "/fft.jpg", "-s", "120"}, {}};
  };
  // The HEIC entry must stay at index 3, because it is erased by position below when the sample is
  // absent.
  std::vector<Item> items = {
      {"12 MP baseline JPEG", dir / "photo12mp.jpg", {}}, {"20 MP JPEG", dir / "photo20mp.jpg", {}},
      {"4000x3000 PNG", dir / "picture.png", {}},         {"HEIC (IMG_2927)", heic, {}},
      {"1080p MP4", dir / "clip1080p.mp4", {}},
  };
  // JPEGs are compared with djpeg and vipsthumbnail, the PNG and the HEIC with vipsthumbnail, the
  // MP4 with ffmpegthumbnailer. Ours is pushed first because the table takes the front tool as the
  // one to compare.
  for (auto& item : items) {
    item.tools.push_back(ours(item.file));
    if (item.file.extension() == ".jpg") item.tools.push_back(djpeg(item.file));
    if (item.file.extension() != ".mp4") item.tools.push_back(vips(item.file));
    if (item.file.extension() == ".mp4") item.tools.push_back(ffmpegthumbnailer(item.file));
  }
  if (!fs::exists(heic)) items.erase(items.begin() + 3);

  // With all five items there are 3 + 3 + 2 + 2 + 2 = 12 commands a round, so the default 9 rounds
  // start 108 processes.
  for (int r = 0; r < runs; ++r) {
    for (auto& item : items) {
      for (auto& tool : item.tools) {
        std::error_code ignored;
        // Done before run starts its clock, so the removal is not part of the figures.
        fs::remove_all(cache_dir, ignored);  // cold: no thumbnail cached
        tool.samples.push_back(run(tool.argv));
      }
    }
  }

  std::printf("\ncold thumbnails, whole processes, median of %d (wall ms / cpu ms / max RSS MB)\n", runs);
  std::printf("%-22s %-18s %9s %9s %8s %s\n", "file", "tool", "wall", "cpu", "rss", "ours / tool (wall, cpu)");
  for (const auto& item : items) {
    // Each field gets its own median, so the wall, cpu and RSS values of one row may come from
    // different rounds.
    auto stat = [](const Tool& t, double Sample::* field) {
      std::vector<double> v;
      for (const auto& s : t.samples) v.push_back(s.*field);
      return median(v);
    };
    const Tool& mine = item.tools.front();
    for (const auto& tool : item.tools) {
      // A single failed round marks the whole row, and its sample still counts in the medians.
      bool ok = std::all_of(tool.samples.begin(), tool.samples.end(), [](const Sample& s) { return s.ok; });
      std::printf("%-22s %-18s %9.1f %9.1f %8.1f", item.name.c_str(), tool.name.c_str(), stat(tool, &Sample::wall_ms),
                  stat(tool, &Sample::cpu_ms), stat(tool, &Sample::max_rss_mb));
      // Compared by address, so our own row prints no ratio. Elsewhere 40 ms against a tool's 80
      // ms prints 0.50 x: below 1 means ours is faster. The 0.1 ms minimum keeps the cpu ratio
      // from dividing by zero.
      if (&tool != &mine) {
        std::printf("  %.2f x, %.2f x", stat(mine, &Sample::wall_ms) / stat(tool, &Sample::wall_ms),
                    stat(mine, &Sample::cpu_ms) / std::max(0.1, stat(tool, &Sample::cpu_ms)));
      }
      std::printf("%s\n", ok ? "" : "  (FAILED)");
    }
  }
  // A yardstick for the RSS column: 5472 x 3648 pixels at 3 bytes each come to 57.1 MB.
  std::printf("20 MP JPEG full RGB size: %.1f MB\n", 5472.0 * 3648 * 3 / (1024 * 1024));

  // Cache hits in-process: the command called directly, the thumbnail fresh.
  auto config = tidelark::ConfigManager::create();
  tidelark::AppContext context{*config, [](int) {}};
  const tidelark::CommandTable table = tidelark::make_command_table();
  const tidelark::CommandSpec* spec = table.find("get_thumbnail");
  const tidelark::Json args = {{"filePath", (dir / "photo12mp.jpg").string()}};
  // The last cold run emptied the cache and was not ours, so this call has to make the thumbnail.
  // Its result is what each timed call below is compared with.
  auto first = tidelark::run_command(*spec, args, context);
  if (!first) {
    std::fprintf(stderr, "get_thumbnail failed: %s\n", first.error().c_str());
    return 1;
  }
  constexpr int kHits = 20000;
  std::vector<double> per_call;
  per_call.reserve(kHits);
  for (int i = 0; i < kHits; ++i) {
    const auto start = Clock::now();
    auto hit = tidelark::run_command(*spec, args, context);
    per_call.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    // The comparison comes after the time is stored and so is not measured. A result that differs
    // from the first ends the program with 1.
    if (!hit || *hit != *first) return 1;
  }
  // The percentiles are plain positions in the sorted list: of 20,000 calls, indices 10,000,
  // 18,000 and 19,800.
  std::sort(per_call.begin(), per_call.end());
  std::printf("\ncache hit in-process (%d calls): median %.1f us, p90 %.1f us, p99 %.1f us\n", kHits,
              per_call[kHits / 2], per_call[kHits * 9 / 10], per_call[kHits * 99 / 100]);

  std::error_code ignored;
  // Only now, since the timed calls still needed the photo and its cached thumbnail in this
  // folder.
  fs::remove_all(dir, ignored);
  return 0;
}
