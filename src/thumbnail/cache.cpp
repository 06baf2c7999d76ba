/*
 * Tells whether a cached thumbnail still belongs to its source, and measures and clears the cache
 * folder. The file name comes from the source string alone, so a changed source keeps its cache
 * file. What ties the two together is an identity (size, modification time, device and inode) kept
 * as text in the thumbnail's JPEG comment: a check reads it back and compares it with the source's
 * present one. The formatter and the parser must agree on that text, or thumbnails stop matching.
 */
#include "thumbnail/cache.hpp"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/file_times.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "platform/read_only_file.hpp"
#include "thumbnail/siphash.hpp"
#include "utils/byte_order.hpp"

namespace tidelark::thumbnail {
namespace fs = std::filesystem;

std::string cache_file_name(std::string_view source) {
  std::vector<std::uint8_t> bytes(source.begin(), source.end());
  // This byte is part of the hashed input: without it every name changes and existing thumbnails
  // are no longer found.
  bytes.push_back(0xff);
  char hex[17];
  // No zero padding here: a hash of 0xab gives "ab_v2.jpg". The buffer holds 16 digits and the
  // terminator.
  std::snprintf(hex, sizeof hex, "%" PRIx64, siphash13(bytes));
  return std::string(hex) + "_v2.jpg";
}

fs::path cache_path(std::string_view source) { return platform::thumbnail_dir() / cache_file_name(source); }

namespace {

constexpr std::string_view kIdentityTag = "tidelark-source ";

// Takes the key and the number after it off the front of `text`, so calls can be chained. A
// missing key, no digits or a number too large for `out` fails, and `text` may then be partly used
// up.
template <class Number>
bool take_number(std::string_view& text, std::string_view key, Number& out) {
  if (!text.starts_with(key)) return false;
  text.remove_prefix(key.size());
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

std::optional<SourceIdentity> source_identity(const platform::FileStatus& status) {
  // Without a modification time a change could go unnoticed, so there is no identity and check()
  // never says Fresh.
  if (!status.modified) return std::nullopt;
  return SourceIdentity{status.size, status.modified->seconds, status.modified->nanoseconds, status.device,
                        status.inode};
}

std::optional<SourceIdentity> source_identity(const fs::path& source) {
  auto status = platform::file_status(source);
  if (!status) return std::nullopt;
  return source_identity(*status);
}

std::string identity_comment(const SourceIdentity& id) {
  char text[160];
  // Size 10, time 5 s and 7 ns, device 1, inode 2 give "tidelark-source size=10 mtime=5.000000007
  // dev=1 ino=2". The longest result is 129 characters, within the buffer.
  std::snprintf(text, sizeof text, "%.*ssize=%" PRIu64 " mtime=%" PRId64 ".%09" PRIu32 " dev=%" PRIu64 " ino=%" PRIu64,
                static_cast<int>(kIdentityTag.size()), kIdentityTag.data(), id.size, id.modified_seconds,
                id.modified_nanoseconds, id.device, id.inode);
  return text;
}

std::optional<SourceIdentity> parse_identity_comment(std::string_view text) {
  SourceIdentity id;
  if (!text.starts_with(kIdentityTag)) return std::nullopt;
  text.remove_prefix(kIdentityTag.size());
  // The fields are taken in the order they were written, and nothing may follow the last one.
  if (!take_number(text, "size=", id.size) || !take_number(text, " mtime=", id.modified_seconds) ||
      !take_number(text, ".", id.modified_nanoseconds) || !take_number(text, " dev=", id.device) ||
      !take_number(text, " ino=", id.inode) || !text.empty() || id.modified_nanoseconds >= 1'000'000'000u) {
    return std::nullopt;
  }
  return id;
}

std::optional<SourceIdentity> cached_identity(const fs::path& cache) {
  // The comment is written right after the JFIF header: the first few
  // hundred bytes hold it.
  auto file = platform::ReadOnlyFile::open(cache);
  if (!file) return std::nullopt;
  std::uint8_t head[512];
  auto got = file->read_at(0, head, sizeof head);
  // A JPEG starts with ff d8; its segments follow from offset 2.
  if (!got || *got < 4 || head[0] != 0xff || head[1] != 0xd8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= *got && head[at] == 0xff) {
    const std::uint8_t marker = head[at + 1];
    // The length counts its own two bytes but not the two marker bytes: a segment at 2 with length
    // 16 puts the next one at 20.
    const std::size_t length = be16(std::span<const std::uint8_t>(head, *got), at + 2);
    // After da comes image data, not further segments; a length under 2 can't even cover itself.
    if (length < 2 || marker == 0xda) return std::nullopt;
    if (marker == 0xfe) {
      // A comment running past the bytes read is refused, since a cut "ino=123" would parse as 12.
      if (at + 2 + length > *got) return std::nullopt;
      return parse_identity_comment(std::string_view(reinterpret_cast<const char*>(head + at + 4), length - 2));
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Hashes the identity's comment text, so changing that format changes every version. Padded to 16
// digits, unlike the cache file name.
std::string identity_version(const SourceIdentity& id) {
  const std::string text = identity_comment(id);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64,
                siphash13(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  return hex;
}

CacheCheck check(const fs::path& source, const fs::path& cache) { return check(source_identity(source), cache); }

CacheCheck check(const std::optional<SourceIdentity>& source, const fs::path& cache) {
  CacheCheck out;
  out.source = source;
  // Each early return leaves `freshness` at its default but still hands back the source identity
  // found.
  if (!out.source) return out;
  const auto cache_status = platform::file_status(cache);
  if (!cache_status || !cache_status->regular_file || !cache_status->modified) return out;
  const platform::FileTimestamp written = *cache_status->modified;
  // A thumbnail older than its source is out without being opened; an equal time goes on to the
  // identity comparison.
  if (written.seconds < out.source->modified_seconds ||
      (written.seconds == out.source->modified_seconds && written.nanoseconds < out.source->modified_nanoseconds)) {
    return out;
  }
  // A thumbnail without a readable identity compares as nullopt, which never equals the source's
  // identity here.
  if (cached_identity(cache) != out.source) return out;
  // Served files count as recently used when the cache is pruned.
  std::error_code ignored;
  // The newer time can't hide a later change of the source, as the identities must still match. A
  // failure here doesn't make the thumbnail stale.
  fs::last_write_time(cache, fs::file_time_type::clock::now(), ignored);
  out.freshness = Freshness::Fresh;
  return out;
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
  // 1536 becomes "1.50 KB". GB is the last unit, so 2 TB reads "2048.00 GB".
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
  // On an error increment() sets `ec` and turns the iterator into the end, so the loop stops and
  // the test after it reports the error.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // The link's own status, not its target's: a link to a folder isn't entered, so links can't
    // lead the recursion round in circles.
    const auto status = it->symlink_status(entry_ec);
    if (entry_ec) {
      if (vanished(entry_ec)) continue;
      return std::unexpected(entry_ec);
    }
    if (fs::is_directory(status)) {
      auto inner = folder_size(it->path());
      if (!inner) {
        // The folder was listed but gone before it was read through; its partial sum is dropped.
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
  // Only a folder known to be missing counts as empty; if the test itself fails, folder_size()
  // runs into the error and reports it.
  if (!fs::exists(dir, ec) && !ec) return std::string("0 B");
  auto total = folder_size(dir);
  if (!total) return std::unexpected("计算缓存大小失败: " + platform::os_error_text(total.error().value()));
  return format_cache_size(*total);
}

std::expected<void, std::string> clear_cache() {
  std::error_code ec;
  // Removes the folder itself too, so prepare() has to make it again before the next write. A
  // missing folder is no error; a failure may leave part of the cache deleted.
  fs::remove_all(platform::thumbnail_dir(), ec);
  if (ec) return std::unexpected("清理缩略图缓存失败: " + platform::os_error_text(ec.value()));
  return {};
}

}  // namespace tidelark::thumbnail
