// A rename batch on a card's file system (exFAT, FAT, NTFS through FUSE),
// where neither the no-replace flag nor hard links work and identity is
// taken from the files' bytes, against the floor: a bare rename() loop doing
// the same moves in the same folder. One run each, side by side, with the
// machine's load. The folder must be on the mounted image, e.g.
//
//   truncate -s 512M card.img && mkfs.exfat card.img
//   mount.exfat-fuse "$(losetup -f --show card.img)" mnt
//   bench_drive_rename mnt/DCIM 2000
//
// usage: bench_drive_rename FOLDER [FILE-COUNT] [FILE-KIB]

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/renamer.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string numbered(const char* pattern, int k) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, k);
  return buffer;
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_drive_rename FOLDER [FILE-COUNT] [FILE-KIB]\n");
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "bench-drive-rename";
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::size_t kib = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 100;
  // Journals away from the user's own.
  std::string state = (fs::temp_directory_path() / "bench-drive-state-XXXXXX").string();
  if (::mkdtemp(state.data()) == nullptr) return 1;
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);

  fs::remove_all(folder);
  fs::create_directories(folder);
  std::mt19937 rng(1);
  std::string bytes(kib * 1024, '\0');
  for (int k = 0; k < count; ++k) {
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(folder / numbered("IMG_%04d.JPG", k), std::ios::binary) << bytes;
  }
  std::vector<fs::path> old_paths, new_paths;
  for (int k = 0; k < count; ++k) {
    old_paths.push_back(folder / numbered("IMG_%04d.JPG", k));
    new_paths.push_back(folder / numbered("2024-01-02 %06d.JPG", k));
  }
  ::sync();

  // The floor: the moves themselves, with no check, journal or safety.
  auto start = Clock::now();
  for (int k = 0; k < count; ++k) {
    if (::rename(old_paths[k].c_str(), new_paths[k].c_str()) != 0) {
      std::perror("rename");
      return 1;
    }
  }
  const double bare = ms_since(start);
  for (int k = 0; k < count; ++k) ::rename(new_paths[k].c_str(), old_paths[k].c_str());
  ::sync();

  std::vector<tidelark::core::RenameMove> moves;
  moves.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    moves.push_back({old_paths[k].string(), new_paths[k].string(), new_paths[k].filename().string()});
  start = Clock::now();
  auto ran = tidelark::core::execute_renames(moves);
  const double batch = ms_since(start);
  if (!ran) {
    std::fprintf(stderr, "execute_renames: %s\n", ran.error().c_str());
    return 1;
  }
  std::printf("%d files of %zu KiB in %s (load %s)\n", count, kib, folder.c_str(), load().c_str());
  std::printf("  bare rename() loop        %9.1f ms\n", bare);
  std::printf("  execute_renames (batch)   %9.1f ms   %.1fx the bare loop\n", batch, batch / bare);
  fs::remove_all(folder);
  fs::remove_all(state);
  return 0;
}
