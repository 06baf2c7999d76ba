// scan_folder over a folder laid out as an export leaves it: N photos and
// movies, most without a capture time of their own, each with its JSON
// sidecar under one of the exporters' names. Times the scan with
// read_sidecar_times off and on, interleaved, and prints the medians and
// their ratio with the machine's load.
//   sidecar_bench [--files N] [--runs R]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "utils/folder_scan.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kSamples = SIDECAR_BENCH_SAMPLES;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Seven in ten without EXIF (an export strips it), the rest real camera
// files; a tenth are movies.
void make_folder(const fs::path& dir, std::size_t count) {
  const std::vector<fs::path> with_exif = {kSamples / "metadata-extractor-images/jpg/Canon EOS 7D.jpg",
                                           kSamples / "metadata-extractor-images/jpg/Apple iPhone 4.jpg",
                                           kSamples / "metadata-extractor-images/jpg/Sony DSC-P12.jpg"};
  const fs::path plain = kSamples / "exifr/test/fixtures/noexif.jpg";
  const fs::path movie = kSamples / "metadata-extractor-images/mp4/with-gps.mp4";
  for (std::size_t i = 0; i < count; ++i) {
    const bool is_movie = i % 10 == 9;
    // Every fourth name is long enough for the exporter to cut its sidecar's name.
    const std::string stem = "PXL_20230615_" + std::to_string(100000 + i) + (i % 4 == 3 ? "_NIGHT_PORTRAIT-01" : "");
    std::string name = stem + (is_movie ? ".mp4" : ".jpg");
    // Every seventh photo is a numbered copy: IMG(1).jpg with IMG.jpg(1).json.
    const bool numbered = i % 7 == 3;
    if (numbered) name = stem + "(1)" + (is_movie ? ".mp4" : ".jpg");
    const fs::path& from = is_movie ? movie : (i % 10 < 7 ? plain : with_exif[i % with_exif.size()]);
    fs::copy_file(from, dir / name);
    const std::string base = stem + (is_movie ? ".mp4" : ".jpg");
    std::string json;
    switch (i % 4) {
      case 0:
        json = base + ".json";
        break;
      case 1:
        json = base + ".supplemental-metadata.json";
        break;
      case 2:
        json = base + ".supplemental-me.json";
        break;
      default:
        json = (base + ".supplemental-metadata").substr(0, 46) + ".json";
        break;
    }
    if (numbered) json.insert(json.size() - 5, "(1)");
    std::ofstream(dir / json) << R"({"title": ")" << name << R"(", "photoTakenTime": {"timestamp": ")"
                              << 1577880000 + i * 60 << R"(", "formatted": "..."}, "geoData": {"latitude": 0.0}})";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 2000;
  int runs = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path dir =
      fs::temp_directory_path() / ("tidelark-sidecar-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  make_folder(dir, files);
  std::vector<double> off, on;
  std::size_t with_sidecar_time = 0;
  for (int r = 0; r < runs + 1; ++r) {  // the first round warms the cache
    for (bool read : {false, true}) {
      tidelark::ScanOptions options{.keep_companions = true, .read_sidecar_times = read};
      const auto start = Clock::now();
      const auto list = tidelark::scan_folder(dir.string(), options);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (r == 0) continue;
      (read ? on : off).push_back(ms);
      if (read) {
        with_sidecar_time = static_cast<std::size_t>(std::count_if(
            list.begin(), list.end(), [](const auto& f) { return f.times.date_taken_source == "sidecar"; }));
      }
    }
  }
  fs::remove_all(dir);
  std::printf("scan_folder, %zu media files each with a JSON sidecar, median of %d runs (warm cache)\n", files, runs);
  std::printf("  read_sidecar_times off: %8.2f ms\n", median(off));
  std::printf("  read_sidecar_times on:  %8.2f ms  (%zu files timed by their sidecar)\n", median(on),
              with_sidecar_time);
  std::printf("  on / off: %.2f\n", median(on) / median(off));
  std::printf("  load average: %s, %u hardware threads\n", load_average().c_str(), std::thread::hardware_concurrency());
  return 0;
}
