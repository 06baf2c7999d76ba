#include "thumbnail/prune.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/whole_file.hpp"

namespace tidelark::thumbnail {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStamp = ".pruned";
// A process that starts within this time of another one's walk trusts it.
constexpr auto kStampTrusted = std::chrono::hours(1);

struct Entry {
  fs::file_time_type time;
  std::uint64_t size;
  fs::path path;
};

}  // namespace

CachePruner::CachePruner(std::uint64_t cap, std::uint64_t low_water) : cap_(cap), low_water_(low_water) {}

void CachePruner::note_written(const fs::path& dir, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!started_ || dir != dir_) {
    started_ = true;
    dir_ = dir;
    std::error_code ec;
    auto stamp = fs::last_write_time(dir / kStamp, ec);
    if (!ec && fs::file_time_type::clock::now() - stamp < kStampTrusted) {
      // What such a process may write before it walks itself.
      budget_ = (cap_ - low_water_) / 4;
    } else {
      prune_locked(dir);
    }
  }
  if (bytes < budget_) {
    budget_ -= bytes;
    return;
  }
  prune_locked(dir);
}

std::uint64_t CachePruner::prune(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  started_ = true;
  dir_ = dir;
  return prune_locked(dir);
}

std::uint64_t CachePruner::prune_locked(const fs::path& dir) {
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || it->path().filename() == kStamp) continue;
    auto size = it->file_size(entry_ec);
    auto time = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    total += size;
    entries.push_back({time, size, it->path()});
  }
  if (total > cap_) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const auto& entry : entries) {
      if (total <= low_water_) break;
      std::error_code remove_ec;
      if (fs::remove(entry.path, remove_ec) || remove_ec == std::errc::no_such_file_or_directory) {
        total -= entry.size;
      }
    }
  }
  // Tell other processes that the folder was just measured.
  static_cast<void>(platform::write_whole_file(dir / kStamp, {}).has_value());
  // Near the cap, walks still come no more often than every eighth of the
  // room a prune makes; the folder can overshoot by that much at most.
  budget_ = std::max((cap_ - low_water_) / 8, cap_ > total ? cap_ - total : 0);
  return total;
}

CachePruner& cache_pruner() {
  static CachePruner pruner(kCacheCap, kCacheCap / 10 * 9);
  return pruner;
}

}  // namespace tidelark::thumbnail
