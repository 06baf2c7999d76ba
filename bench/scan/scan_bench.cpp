// Times a folder scan as users meet it: tidelark-cli invoke scan_files as a
// whole process, against the read floor (scan_floor), exiv2 and ExifTool,
// on a folder of N files copied round-robin from the real samples. Warm
// cache: one unmeasured run of each tool first, then the median of R runs.
//
// usage: scan_bench [--files N[,N...]] [--runs R] [--exiftool-runs R]
//                   [--tools scan_files,floor,floor16,thumbs,exiv2,exiftool] [--raw PERCENT] [--pairs] [--keep]
//                   [--cold drop|fadvise] [--slow-fs MS] [--folder DIR] [--baseline-cli PATH]
//                   [--baseline-first-screen PATH]
//
// --baseline-cli times another tidelark-cli (an earlier build) right after
// scan_files in the same run, for a before/after ratio under the same load;
// --baseline-first-screen does the same for `thumbs` with another build's
// first_screen, run just before this build's.
//
// --folder times an existing folder as it is instead of making copies (for
// one large folder made once, e.g. by bench/ui --folder); it is kept.
//
// With --raw, that share of the files are copies of the RAW samples (and the
// real heif and avif files), and the scan runs with include_raw_files on.
// --pairs names each RAW copy after the file before it (a RAW+JPEG pair
// when that is a JPEG or HEIC) and gives it an XMP sidecar, so companions
// are grouped too.
//
// --cold empties the page cache before every run: `drop` writes 3 to
// /proc/sys/vm/drop_caches (root only; the whole machine's cache, dentries and
// inodes included), `fadvise` asks the kernel to drop each file's pages
// (POSIX_FADV_DONTNEED; the folder's inodes stay cached). floor16 is the
// read floor with 16 threads.
//
// --slow-fs mounts the folder through slowfs, a FUSE pass-through that waits
// MS milliseconds in every call and lets the kernel cache nothing, and
// scans it there: a network share or a slow card, cold on every run.
//
// `thumbs` runs first_screen once: the thumbnails of the first screen of
// rows, made as the window asks for them (worth a look on --slow-fs).
//
// Besides the whole-process time it shows the start-up of tidelark-cli (the
// same command on an empty folder), so the scan's own share can be told
// from the cost of loading the program.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Timing {
  double median_ms = 0;
  double min_ms = 0;
  double max_ms = 0;
  double peak_mib = 0;
  bool ok = false;
};

struct Run {
  double ms = 0;
  double peak_mib = 0;
  int status = -1;
};

// Runs argv with stdout into `out_file` (or /dev/null) and stderr dropped.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.empty() ? "/dev/null" : out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  Run result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  result.ms = std::chrono::duration<double, std::milli>(end - start).count();
  result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Called before every run; empties the page cache in --cold runs.
void (*before_run)() = [] {};
std::vector<std::string> cold_files;

void drop_all_caches() {
  sync();
  FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (f == nullptr || std::fputs("3\n", f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write /proc/sys/vm/drop_caches (try --cold fadvise)\n");
    std::exit(1);
  }
}

void drop_file_pages() {
  for (const auto& file : cold_files) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// `program_warm`, when given, runs after the cache was emptied and before the
// measured run: it loads the program and its libraries again (on the empty
// folder), so that a cold run finds only the folder cold, as with a card
// inserted while the program is open.
Timing measure(const char* name, const std::vector<std::string>& argv, const std::vector<std::string>& env, int runs,
               const std::vector<std::string>& program_warm = {}) {
  Timing t;
  auto prepare = [&] {
    before_run();
    if (!program_warm.empty()) run(program_warm, env, "");
  };
  prepare();
  Run warm = run(argv, env, "");
  if (warm.status < 0) {
    std::printf("  %-10s not run (could not start %s)\n", name, argv[0].c_str());
    return t;
  }
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    Run r = run(argv, env, "");
    ms.push_back(r.ms);
    t.peak_mib = std::max(t.peak_mib, r.peak_mib);
  }
  std::sort(ms.begin(), ms.end());
  t.median_ms = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  t.min_ms = ms.front();
  t.max_ms = ms.back();
  t.ok = true;
  std::printf("  %-10s median %9.1f ms  (min %9.1f, max %9.1f, %d runs)  peak RSS %7.1f MiB\n", name, t.median_ms,
              t.min_ms, t.max_ms, runs, t.peak_mib);
  std::fflush(stdout);
  return t;
}

std::vector<fs::path> samples(const char* folder, const std::vector<std::string>& kinds) {
  std::vector<fs::path> out;
  if (!fs::is_directory(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(kinds.begin(), kinds.end(), ext) != kinds.end()) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool copy_sample(const fs::path& from, const fs::path& to) {
  std::error_code error;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
}

std::string which(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts = {2000};
  int runs = 5;
  int exiftool_runs = 3;
  bool keep = false;
  int raw_percent = 0;
  bool pairs = false;
  std::string slow_ms;
  std::string given_folder;
  std::string baseline_cli;
  std::string baseline_first_screen;
  std::string tools = "scan_files,floor,floor16,exiv2,exiftool";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--files" && i + 1 < argc) {
      counts.clear();
      std::string list = argv[++i];
      for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        counts.push_back(std::stoul(list.substr(at, comma - at)));
        at = comma == std::string::npos ? list.size() : comma + 1;
      }
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--exiftool-runs" && i + 1 < argc) {
      exiftool_runs = std::atoi(argv[++i]);
    } else if (arg == "--tools" && i + 1 < argc) {
      tools = argv[++i];
    } else if (arg == "--pairs") {
      pairs = true;
    } else if (arg == "--raw" && i + 1 < argc) {
      raw_percent = std::clamp(std::atoi(argv[++i]), 0, 100);
    } else if (arg == "--slow-fs" && i + 1 < argc) {
      slow_ms = argv[++i];
#ifndef SCAN_BENCH_SLOWFS
      std::fprintf(stderr, "--slow-fs needs slowfs, built where libfuse3 is installed\n");
      return 2;
#endif
    } else if (arg == "--baseline-cli" && i + 1 < argc) {
      baseline_cli = argv[++i];
    } else if (arg == "--baseline-first-screen" && i + 1 < argc) {
      baseline_first_screen = argv[++i];
    } else if (arg == "--folder" && i + 1 < argc) {
      given_folder = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--cold" && i + 1 < argc) {
      std::string mode = argv[++i];
      if (mode == "drop") {
        before_run = drop_all_caches;
      } else if (mode == "fadvise") {
        before_run = drop_file_pages;
      } else {
        std::fprintf(stderr, "--cold takes drop or fadvise\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: scan_bench [--files N[,N...]] [--runs R] [--exiftool-runs R] [--tools LIST] [--raw PERCENT] "
                   "[--pairs] "
                   "[--keep] [--cold drop|fadvise] [--slow-fs MS] [--folder DIR] "
                   "[--baseline-cli PATH] [--baseline-first-screen PATH]\n");
      return 2;
    }
  }

  const auto sources = samples(SCAN_BENCH_SAMPLES, {".jpg", ".png", ".heic", ".tif", ".webp", ".mov", ".mp4"});
  auto raw_sources = samples(SCAN_BENCH_RAW_SAMPLES, {".cr2", ".cr3", ".nef", ".arw", ".dng", ".raf", ".orf", ".rw2"});
  for (const auto& heif : samples(SCAN_BENCH_SAMPLES, {".heif", ".hif", ".avif"})) raw_sources.push_back(heif);
  if (sources.empty() || (raw_percent > 0 && raw_sources.empty())) {
    std::fprintf(stderr, "no sample files under %s or %s\n", SCAN_BENCH_SAMPLES, SCAN_BENCH_RAW_SAMPLES);
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / ("tidelark-scan-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "config");

  // The CLI reads its settings from a folder of its own, never the user's.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
  }
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  if (raw_percent > 0) {
    const fs::path settings = root / "config" / "com.wendmoor.tidelark";
    fs::create_directories(settings);
    FILE* f = std::fopen((settings / "config.json").c_str(), "w");
    if (f == nullptr) return 1;
    std::fputs("{\"include_raw_files\": true}", f);
    std::fclose(f);
  }
  auto wanted = [&](const std::string& tool) {
    return ("," + tools + ",").find("," + tool + ",") != std::string::npos;
  };
  const std::string exiv2 = wanted("exiv2") ? which("exiv2") : std::string();
  const std::string exiftool = wanted("exiftool") ? which("exiftool") : std::string();
  const fs::path empty = root / "empty";
  fs::create_directories(empty);

  std::printf("samples: %zu files (jpg, png, heic, tif, webp, mov, mp4)\n", sources.size());
  if (raw_percent > 0) std::printf("RAW samples: %zu files, %d%% of each folder\n", raw_sources.size(), raw_percent);
  double previous_per_file = 0;
  if (!given_folder.empty()) counts = {0};
  for (std::size_t count : counts) {
    const fs::path folder = given_folder.empty() ? root / ("n" + std::to_string(count)) : fs::path(given_folder);
    fs::create_directories(folder);
    std::vector<std::string> files;
    if (!given_folder.empty()) {
      for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      count = files.size();
    }
    std::size_t raw_taken = 0;
    for (std::size_t i = 0; given_folder.empty() && i < count; ++i) {
      // RAW copies spread evenly through the folder.
      const bool raw = (i + 1) * raw_percent / 100 > i * raw_percent / 100;
      const fs::path& from = raw ? raw_sources[raw_taken++ % raw_sources.size()] : sources[i % sources.size()];
      char name[32];
      std::snprintf(name, sizeof name, "f%06zu", pairs && raw && i > 0 ? i - 1 : i);
      fs::path to = folder / (name + from.extension().string());
      if (!copy_sample(from, to)) {
        std::fprintf(stderr, "cannot copy %s\n", from.c_str());
        return 1;
      }
      if (pairs && raw) {
        std::FILE* xmp = std::fopen((folder / (std::string(name) + ".xmp")).c_str(), "w");
        if (xmp != nullptr) {
          std::fputs("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n", xmp);
          std::fclose(xmp);
        }
      }
      files.push_back(to.string());
    }
    cold_files = files;

    // With --slow-fs every tool reads the folder through the slow mount.
    fs::path scanned = folder;
#ifdef SCAN_BENCH_SLOWFS
    if (!slow_ms.empty()) {
      scanned = root / ("slow" + std::to_string(count));
      fs::create_directories(scanned);
      if (run({SCAN_BENCH_SLOWFS, folder.string(), scanned.string(), slow_ms}, env, "").status != 0) {
        std::fprintf(stderr, "cannot mount slowfs on %s\n", scanned.c_str());
        return 1;
      }
      for (auto& file : files) file = (scanned / fs::path(file).filename()).string();
    }
#endif

    // One checked run: every copied file is listed.
    const fs::path out = root / "scan.json";
    run({SCAN_BENCH_CLI, "invoke", "scan_files", "{\"folderPath\":\"" + scanned.string() + "\"}"}, env, out.string());
    std::size_t listed = 0;
    {
      FILE* f = std::fopen(out.c_str(), "r");
      std::string text;
      char chunk[65536];
      std::size_t got;
      while (f && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
      if (f) std::fclose(f);
      for (std::size_t at = 0; (at = text.find("\"date_modified\"", at)) != std::string::npos; ++at) ++listed;
    }
    std::printf("\nN = %zu files in %s (scan_files listed %zu)\n", count, scanned.c_str(), listed);
    if (!slow_ms.empty()) std::printf("  through slowfs, %s ms per call\n", slow_ms.c_str());

    auto scan_args = [](const fs::path& dir) {
      return std::vector<std::string>{SCAN_BENCH_CLI, "invoke", "scan_files",
                                      "{\"folderPath\":\"" + dir.string() + "\"}"};
    };
    Timing scan, startup, floor, baseline;
    if (wanted("scan_files")) {
      scan = measure("scan_files", scan_args(scanned), env, runs, scan_args(empty));
      if (!baseline_cli.empty()) {
        auto args = scan_args(scanned);
        args[0] = baseline_cli;
        baseline = measure("baseline", args, env, runs, scan_args(empty));
      }
      startup = measure("(start-up)", scan_args(empty), env, runs, scan_args(empty));
    }
    const std::vector<std::string> floor_warm = {SCAN_BENCH_FLOOR, empty.string()};
    if (wanted("floor")) floor = measure("floor", {SCAN_BENCH_FLOOR, scanned.string()}, env, runs, floor_warm);
    Timing floor16;
    if (wanted("floor16")) {
      floor16 = measure("floor16", {SCAN_BENCH_FLOOR, scanned.string(), "16"}, env, runs, floor_warm);
    }
    if (wanted("thumbs")) {
      auto first_screen = [&](const std::string& program, const char* label) {
        const fs::path thumbs_out = root / "thumbs.txt";
        std::printf("  %s:\n", label);
        if (run({program, scanned.string()}, env, thumbs_out.string()).status != 0) {
          std::printf("  first screen: no thumbnails made\n");
        } else if (FILE* f = std::fopen(thumbs_out.c_str(), "r")) {
          char line[256];
          while (std::fgets(line, sizeof line, f) != nullptr) std::fputs(line, stdout);
          std::fclose(f);
        }
      };
      if (!baseline_first_screen.empty()) first_screen(baseline_first_screen, "baseline");
      first_screen(SCAN_BENCH_FIRST_SCREEN, "this build");
    }
    Timing ex2;
    if (!exiv2.empty()) {
      std::vector<std::string> args = {exiv2, "-q", "-g", "Exif.Photo.DateTimeOriginal"};
      args.insert(args.end(), files.begin(), files.end());
      ex2 = measure("exiv2", args, env, runs);
    }
    Timing et;
    if (!exiftool.empty()) {
      et =
          measure("exiftool",
                  {exiftool, "-fast2", "-q", "-T", "-DateTimeOriginal", "-CreateDate", "-ModifyDate", scanned.string()},
                  env, exiftool_runs);
    }

    if (scan.ok && floor.ok) {
      std::printf("  scan_files / floor    = %6.2f x\n", scan.median_ms / floor.median_ms);
      if (startup.ok) {
        std::printf("  (scan_files - start-up) / floor = %6.2f x\n",
                    (scan.median_ms - startup.median_ms) / floor.median_ms);
      }
    }
    if (scan.ok && baseline.ok) {
      std::printf("  scan_files / baseline = %6.2f x\n", scan.median_ms / baseline.median_ms);
      if (floor.ok) std::printf("  baseline / floor      = %6.2f x\n", baseline.median_ms / floor.median_ms);
      if (floor16.ok) std::printf("  baseline / floor16    = %6.2f x\n", baseline.median_ms / floor16.median_ms);
    }
    if (scan.ok && floor16.ok) {
      std::printf("  scan_files / floor16  = %6.2f x\n", scan.median_ms / floor16.median_ms);
      if (startup.ok) {
        std::printf("  (scan_files - start-up) / floor16 = %6.2f x\n",
                    (scan.median_ms - startup.median_ms) / floor16.median_ms);
      }
    }
    if (scan.ok && ex2.ok) std::printf("  exiv2 / scan_files    = %6.2f x\n", ex2.median_ms / scan.median_ms);
    if (scan.ok && et.ok) std::printf("  exiftool / scan_files = %6.2f x\n", et.median_ms / scan.median_ms);
    if (scan.ok) {
      const double per_file = scan.median_ms * 1000.0 / static_cast<double>(count);
      std::printf("  scan_files per file   = %6.2f us", per_file);
      if (previous_per_file > 0) std::printf("  (%.2f x the previous N)", per_file / previous_per_file);
      std::printf("\n");
      previous_per_file = per_file;
    }
    if (scanned != folder) run({"fusermount3", "-u", scanned.string()}, env, "");
    if (!keep && given_folder.empty()) fs::remove_all(folder);
  }
  if (!keep) fs::remove_all(root);
  return 0;
}
