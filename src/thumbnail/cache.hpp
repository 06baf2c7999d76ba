#pragma once

// The thumbnail cache: one JPEG per source path text in one flat per-user
// folder, named by a hash of that text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark::thumbnail {

// SipHash-1-3 (zero keys) of the UTF-8 text followed by one 0xFF byte, in
// lower-case hex without leading zeros, then "_v2.jpg".
std::string cache_file_name(std::string_view source);

// The cache folder (worked out again on every call) joined with the name.
std::filesystem::path cache_path(std::string_view source);

enum class Freshness { Fresh, Stale };

// Fresh when the cache file exists and was written (or last served) no earlier
// than the source was modified; a fresh file's time is moved to now, failures
// of that ignored. Unreadable times count as stale.
Freshness lookup(const std::filesystem::path& source, const std::filesystem::path& cache);

// Creates the folder that holds `cache`; failures surface when writing.
void prepare(const std::filesystem::path& cache);

// "0 B", "512 B", "1.50 KB", ... up to GB with two decimals.
std::string format_cache_size(std::uint64_t bytes);

// get_thumbnail_cache_size: the total size of the cache folder.
std::expected<std::string, std::string> cache_size_text();

// clear_thumbnail_cache: removes the cache folder with everything in it.
std::expected<void, std::string> clear_cache();

}  // namespace tidelark::thumbnail
