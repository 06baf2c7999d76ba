// Thumbnails from embedded previews, in one run:
//  - a cold in-process thumbnail (cache emptied first) of a 12 MP JPEG that
//    carries a 160 x 120 EXIF thumbnail, against `djpeg -scale 1/8` of the
//    same file as a whole process (the JPEG decode floor), and against our
//    own decoder path on the same file (what was done before previews);
//  - every HEIC/HIF sample: a cold in-process thumbnail, slowest first;
//  - all thumbnails of a folder of N photos (hard links to a few 12 MP
//    camera-like JPEGs with EXIF thumbnails), 4 threads asking at once as the
//    page does, through get_thumbnail (now) and through the decoder path
//    alone (before previews were used).
// Usage: preview_bench [RUNS (default 15)] [FOLDER FILES (default 2000)]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "thumbnail/cache.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/orientation.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tidelark::thumbnail;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

double run_process_ms(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms_since(start) : -1;
}

// What get_thumbnail did for a JPEG before previews were used.
bool decoder_path(const std::string& source) {
  auto decoded = decode_image(source, "jpg", exact_box_size);
  if (!decoded) return false;
  const RgbImage upright = apply_orientation(*decoded, read_orientation(source));
  const fs::path cache = cache_path(source);
  prepare(cache);
  return write_thumbnail(cache, upright).has_value();
}

bool current_path(const std::string& source) {
  auto made = get_thumbnail(source);
  return made && !made->empty();
}

void clear_cache_folder() {
  std::error_code ignored;
  fs::remove_all(cache_path("x").parent_path(), ignored);
}

// Every file asked for by `threads` workers at once; answers the wall time.
double all_at_once(const std::vector<std::string>& files, int threads, bool (*make)(const std::string&)) {
  clear_cache_folder();
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) failed += make(files[i]) ? 0 : 1;
    });
  }
  for (auto& t : pool) t.join();
  const double ms = ms_since(start);
  if (failed > 0) std::printf("  (%d failed)\n", failed.load());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int folder_files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  char pattern[] = "/tmp/preview-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  const std::string d = dir.string();

  std::printf("making 12 MP photos with 160 x 120 EXIF thumbnails in %s ...\n", d.c_str());
  std::vector<fs::path> photos;
  for (int i = 0; i < 3; ++i) {
    const std::string photo = d + "/photo" + std::to_string(i) + ".jpg";
    const std::string thumb = d + "/thumb" + std::to_string(i) + ".jpg";
    if (!shell("convert -size 4000x3000 -seed " + std::to_string(i + 1) +
               " plasma:fractal -attenuate 0.4 +noise Gaussian -quality 90 -sampling-factor 2x2 " + photo) ||
        !shell("convert " + photo + " -resize 160x120 -quality 80 " + thumb) ||
        !shell("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + photo)) {
      std::fprintf(stderr, "could not make the test photos\n");
      return 1;
    }
    photos.push_back(photo);
  }
  const std::string photo = photos.front().string();

  // 1. One photo, cold cache, in-process, against djpeg 1/8.
  std::vector<double> ours, before, djpeg;
  for (int r = 0; r < runs; ++r) {
    clear_cache_folder();
    auto start = Clock::now();
    if (!current_path(photo)) return 1;
    ours.push_back(ms_since(start));
    clear_cache_folder();
    start = Clock::now();
    if (!decoder_path(photo)) return 1;
    before.push_back(ms_since(start));
    djpeg.push_back(run_process_ms({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", photo}));
  }
  std::printf("\n12 MP JPEG with an EXIF thumbnail, cold, median of %d:\n", runs);
  std::printf("  get_thumbnail in-process  %8.2f ms\n", median(ours));
  std::printf("  decoder path (before)     %8.2f ms\n", median(before));
  std::printf("  djpeg -scale 1/8 process  %8.2f ms\n", median(djpeg));
  std::printf("  ours / djpeg = %.3f x, before / djpeg = %.3f x, ours / before = %.3f x\n",
              median(ours) / median(djpeg), median(before) / median(djpeg), median(ours) / median(before));

  // 2. HEIC/HIF samples, slowest first.
  std::printf("\nHEIC/HIF samples, cold, in-process, median of %d:\n", std::min(runs, 5));
  std::vector<std::pair<double, std::string>> heics;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TIDELARK_FIXTURES_DIR) / "real")) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!entry.is_regular_file() || (ext != ".heic" && ext != ".heif" && ext != ".hif")) continue;
    std::vector<double> times;
    for (int r = 0; r < std::min(runs, 5); ++r) {
      clear_cache_folder();
      const auto start = Clock::now();
      auto made = get_thumbnail(entry.path().string());
      times.push_back(ms_since(start));
      if (!made || made->empty()) std::printf("  (no thumbnail for %s)\n", entry.path().c_str());
    }
    heics.emplace_back(median(times), entry.path().filename().string());
  }
  std::sort(heics.rbegin(), heics.rend());
  for (const auto& [ms, name] : heics) std::printf("  %-28s %8.1f ms\n", name.c_str(), ms);

  // 3. A folder of N photos, 4 at a time.
  const fs::path folder = dir / "folder";
  fs::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < folder_files; ++i) {
    const fs::path link = folder / ("IMG_" + std::to_string(i) + ".jpg");
    fs::create_hard_link(photos[static_cast<std::size_t>(i) % photos.size()], link);
    files.push_back(link.string());
  }
  const double now_ms = all_at_once(files, 4, current_path);
  const double before_ms = all_at_once(files, 4, decoder_path);
  std::printf("\nall thumbnails of %d 12 MP photos, 4 at a time:\n", folder_files);
  std::printf("  with previews (now)       %9.0f ms  (%.2f ms per photo)\n", now_ms, now_ms / folder_files);
  std::printf("  decoder path (before)     %9.0f ms  (%.2f ms per photo)\n", before_ms, before_ms / folder_files);
  std::printf("  now / before = %.3f x\n", now_ms / before_ms);

  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
