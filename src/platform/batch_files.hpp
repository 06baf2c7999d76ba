#pragma once

// What a journaled batch needs of the file system: a file's identity, writes
// that survive a power cut, a lock that dies with its process, and a copy
// that is checked before anyone relies on it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_ops.hpp"

namespace tidelark::platform {

// Which file a name leads to (the name itself, links not followed). Where
// the file system keeps inode numbers, by device and inode; where it makes
// them up anew after a card is put back (FAT, exFAT, FUSE), by a hash of the
// first and last 64 KiB. Size and modification time count in both, so a
// file deleted and made again is another file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t content = 0;  // the hash, or 0 where device and inode decide
  bool loose = false;         // from an older journal: device and inode only
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// `now` is the file `recorded` describes.
bool same_file(const FileIdentity& recorded, const FileIdentity& now);

// Removes `path` only when it is an empty regular file: a name a no-replace
// rename reserved and left behind.
FileResult remove_empty_reservation(const std::filesystem::path& path);

// The file at `path` belongs to the user running this program.
bool owned_by_me(const std::filesystem::path& path);

// The device of `folder`, or of its nearest existing parent when it does not
// exist yet (a folder a batch will create lands there).
std::optional<std::uint64_t> folder_device(const std::filesystem::path& folder);

// Flushes a folder's entries (new, renamed and removed names) to disk.
FileResult sync_folder(const std::filesystem::path& folder);

// Makes a private folder of this program's own (with its parents), for
// files no user ever names.
FileResult make_own_folder(const std::filesystem::path& folder);

// Renames a file of this program's own, whose new name nobody else uses.
FileResult rename_own_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file (never a folder).
FileResult remove_file(const std::filesystem::path& path);

// An open file that holds an exclusive lock for as long as it stays open;
// the lock goes with the process, however it ends.
class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(LockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // Creates `path` (it must not exist) and locks it.
  static std::expected<LockedFile, std::string> create(const std::filesystem::path& path);
  // Opens an existing regular file for reading and appending and locks it;
  // nothing when another process holds the lock, the file cannot be opened,
  // or it is no regular file (a FIFO never blocks the caller).
  static std::optional<LockedFile> try_open(const std::filesystem::path& path);

  // Writes at the end and flushes the data to disk before returning.
  FileResult append_synced(std::string_view data);
  // Writes at the end; the system flushes it in its own time.
  FileResult append(std::string_view data);
  // The whole file, refused when it is larger than `cap` bytes.
  std::expected<std::string, std::string> read_all(std::size_t cap = kJournalCap) const;
  static constexpr std::size_t kJournalCap = std::size_t{256} << 20;
  bool is_open() const { return fd_ >= 0; }

 private:
  explicit LockedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Copies `from` to `to` (which must not exist) with its permissions and
// times, flushes it to disk and reads both back to compare. On any failure
// the partial copy is removed and the error text comes back.
FileResult copy_checked(const std::filesystem::path& from, const std::filesystem::path& to);

// Both files hold the same bytes; nothing when either cannot be read.
std::optional<bool> same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

// `prefix` is empty or holds the first bytes of `whole` (a copy cut short).
std::optional<bool> is_prefix_of(const std::filesystem::path& prefix, const std::filesystem::path& whole);

}  // namespace tidelark::platform
