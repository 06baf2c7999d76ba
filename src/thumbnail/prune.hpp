#pragma once

// Keeps the thumbnail cache under its cap without walking the folder on every
// write: each process walks it once it has written a budget of bytes since
// the last walk, and a stamp file tells a fresh process (the CLI runs one per
// request) whether some process walked it recently.

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace tidelark::thumbnail {

inline constexpr std::uint64_t kCacheCap = 1024ull * 1024 * 1024;  // shown to users as 1 GB

class CachePruner {
 public:
  // `cap`: the most the folder may hold; a walk that finds more removes the
  // least recently written or served files until `low_water` remains.
  CachePruner(std::uint64_t cap, std::uint64_t low_water);

  // Called after a cache file of `bytes` was written into `dir`.
  void note_written(const std::filesystem::path& dir, std::uint64_t bytes);

  // Walks `dir` now and prunes it; answers the bytes left.
  std::uint64_t prune(const std::filesystem::path& dir);

 private:
  std::uint64_t prune_locked(const std::filesystem::path& dir);

  std::mutex mutex_;
  std::uint64_t cap_, low_water_;
  bool started_ = false;
  std::filesystem::path dir_;  // the folder the budget was measured for
  std::uint64_t budget_ = 0;   // bytes this process may write before the next walk
};

// The process's pruner for the thumbnail folder (cap 1 GiB).
CachePruner& cache_pruner();

}  // namespace tidelark::thumbnail
