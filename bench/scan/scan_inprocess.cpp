// The scan in-process, A against B in one run: scan_folder (several reads at
// once when reads wait) against the same scan with every file read on the
// calling thread, as the scan did before. Warm and, with --cold, with the page cache emptied before
// every run (drop_caches, root only).
//   scan_inprocess DIR [RUNS] [--cold]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/folder_scan.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool drop_caches() {
  sync();
  FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  return f != nullptr && std::fputs("3\n", f) >= 0 && std::fclose(f) == 0;
}

// The scan as it was: every file read on the calling thread, one after
// another, then sorted.
std::size_t serial_scan(const std::string& folder) {
  return tidelark::scan_folder(folder, {.old_3gp_utc = false, .pacing = {.workers = 0}}).size();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_inprocess DIR [RUNS] [--cold]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const bool cold = argc > 3 && std::strcmp(argv[3], "--cold") == 0;
  std::vector<double> parallel, serial;
  std::size_t listed_parallel = 0, listed_serial = 0;
  for (int r = 0; r < runs + 1; ++r) {  // the first round warms up
    if (cold && !drop_caches()) {
      std::fprintf(stderr, "cannot write /proc/sys/vm/drop_caches\n");
      return 1;
    }
    auto start = Clock::now();
    listed_parallel = tidelark::scan_folder(folder, {.old_3gp_utc = false}).size();
    const double p = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (cold) drop_caches();
    start = Clock::now();
    listed_serial = serial_scan(folder);
    const double s = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (r > 0) {
      parallel.push_back(p);
      serial.push_back(s);
    }
  }
  std::printf("%s, %zu / %zu files, median of %d:\n", cold ? "cold" : "warm", listed_parallel, listed_serial, runs);
  std::printf("  scan_folder (parallel reads)  %8.1f ms\n", median(parallel));
  std::printf("  serial reads (before)         %8.1f ms\n", median(serial));
  std::printf("  parallel / serial = %.2f x\n", median(parallel) / median(serial));
  return 0;
}
