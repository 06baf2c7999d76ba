#pragma once

// The thumbnail cache: one JPEG per source path text in one flat per-user
// folder, named by a hash of that text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_times.hpp"

namespace tidelark::thumbnail {

// SipHash-1-3 (zero keys) of the UTF-8 text followed by one 0xFF byte, in
// lower-case hex without leading zeros, then "_v2.jpg".
std::string cache_file_name(std::string_view source);

// The cache folder (worked out again on every call) joined with the name.
std::filesystem::path cache_path(std::string_view source);

enum class Freshness { Fresh, Stale };

// One version of a source file: its size, exact modification time, device
// and inode. Renames keep a file's times, so after two files swap names only
// the inode (and usually the size) tells which picture lies at a path now.
struct SourceIdentity {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const SourceIdentity&, const SourceIdentity&) = default;
};

// The source as it is now; nothing when it cannot be reached.
std::optional<SourceIdentity> source_identity(const std::filesystem::path& source);
// The same from what the file system reported of an open file.
std::optional<SourceIdentity> source_identity(const platform::FileStatus& status);

// The identity as kept inside a cache file (a JPEG comment), and back.
std::string identity_comment(const SourceIdentity& identity);
std::optional<SourceIdentity> parse_identity_comment(std::string_view comment);

// The identity a cache file was made from; nothing for files written before
// identities were kept, or that cannot be read.
std::optional<SourceIdentity> cached_identity(const std::filesystem::path& cache);

// A short text that changes whenever the identity does, for the page to put
// into the image's address (16 hex digits).
std::string identity_version(const SourceIdentity& identity);

struct CacheCheck {
  Freshness freshness = Freshness::Stale;
  // The source as it was looked at; nothing when it could not be reached.
  std::optional<SourceIdentity> source;
};

// Fresh when the cache file exists, was written (or last served) no earlier
// than the source was modified, and was made from the source's current
// identity; a fresh file's time is moved to now, failures of that ignored.
// Unreadable times or identities count as stale.
CacheCheck check(const std::filesystem::path& source, const std::filesystem::path& cache);
// The same against a source already looked at (an open file's status), so
// the source is not asked again.
CacheCheck check(const std::optional<SourceIdentity>& source, const std::filesystem::path& cache);
inline Freshness lookup(const std::filesystem::path& source, const std::filesystem::path& cache) {
  return check(source, cache).freshness;
}

// Creates the folder that holds `cache`; failures surface when writing.
void prepare(const std::filesystem::path& cache);

// "0 B", "512 B", "1.50 KB", ... up to GB with two decimals.
std::string format_cache_size(std::uint64_t bytes);

// get_thumbnail_cache_size: the total size of the cache folder.
std::expected<std::string, std::string> cache_size_text();

// clear_thumbnail_cache: removes the cache folder with everything in it.
std::expected<void, std::string> clear_cache();

}  // namespace tidelark::thumbnail
