#include "thumbnail/cache.hpp"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "thumbnail/siphash.hpp"

namespace tidelark::thumbnail {
namespace fs = std::filesystem;

std::string cache_file_name(std::string_view source) {
  std::vector<std::uint8_t> bytes(source.begin(), source.end());
  bytes.push_back(0xff);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%" PRIx64, siphash13(bytes));
  return std::string(hex) + "_v2.jpg";
}

fs::path cache_path(std::string_view source) { return platform::thumbnail_dir() / cache_file_name(source); }

Freshness lookup(const fs::path& source, const fs::path& cache) {
  std::error_code ec;
  if (!fs::exists(cache, ec)) return Freshness::Stale;
  const auto source_time = fs::last_write_time(source, ec);
  if (ec) return Freshness::Stale;
  const auto cache_time = fs::last_write_time(cache, ec);
  if (ec || cache_time < source_time) return Freshness::Stale;
  // Served files count as recently used when the cache is pruned.
  fs::last_write_time(cache, fs::file_time_type::clock::now(), ec);
  return Freshness::Fresh;
}

void prepare(const fs::path& cache) {
  std::error_code ignored;
  fs::create_directories(cache.parent_path(), ignored);
}

std::string format_cache_size(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " B";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  return text;
}

namespace {

// Entries that vanish during the walk (a thumbnail renamed into place, a
// file pruned) are skipped rather than failing the whole count.
bool vanished(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

std::expected<std::uint64_t, std::error_code> folder_size(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(ec);
  std::uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    const auto status = it->symlink_status(entry_ec);
    if (entry_ec) {
      if (vanished(entry_ec)) continue;
      return std::unexpected(entry_ec);
    }
    if (fs::is_directory(status)) {
      auto inner = folder_size(it->path());
      if (!inner) {
        if (vanished(inner.error())) continue;
        return inner;
      }
      total += *inner;
    } else if (fs::is_symlink(status)) {
      // A link counts by its own size (the length of its target), never followed.
      auto target = fs::read_symlink(it->path(), entry_ec);
      if (entry_ec && !vanished(entry_ec)) return std::unexpected(entry_ec);
      if (!entry_ec) total += target.native().size();
    } else if (fs::is_regular_file(status)) {
      auto size = fs::file_size(it->path(), entry_ec);
      if (entry_ec && !vanished(entry_ec)) return std::unexpected(entry_ec);
      if (!entry_ec) total += size;
    }
  }
  if (ec) return std::unexpected(ec);
  return total;
}

}  // namespace

std::expected<std::string, std::string> cache_size_text() {
  const fs::path dir = platform::thumbnail_dir();
  std::error_code ec;
  if (!fs::exists(dir, ec) && !ec) return std::string("0 B");
  auto total = folder_size(dir);
  if (!total) return std::unexpected("计算缓存大小失败: " + platform::os_error_text(total.error().value()));
  return format_cache_size(*total);
}

std::expected<void, std::string> clear_cache() {
  std::error_code ec;
  fs::remove_all(platform::thumbnail_dir(), ec);
  if (ec) return std::unexpected("清理缩略图缓存失败: " + platform::os_error_text(ec.value()));
  return {};
}

}  // namespace tidelark::thumbnail
