#pragma once

// Whole-file reads and writes with the system's error text on failure.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark::platform {

// The content of the regular file at `path`, at most `limit` bytes. Never
// waits on a FIFO or device and never reads without end: such a file, or a
// larger one, gives an error text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit);

// Creates `path` or truncates the file there, then writes `data` in one piece.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data);

// Fails with the system's error text when something is at `path` that this
// process may not write (a file the user made read-only); nothing there, or
// a writable file, is fine.
std::expected<void, std::string> writable_or_absent(const std::filesystem::path& path);

// A new file written piece by piece beside its target and put in place only
// when complete: the target name shows either its old content or the whole
// new one, and a link found there is replaced, never written through.
class StagedFile {
 public:
  // Creates the hidden temporary file in `target`'s folder, with `mode` as
  // its permissions (the umask does not apply).
  static std::expected<StagedFile, std::string> create(
      const std::filesystem::path& target,
      std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~StagedFile();

  std::expected<void, std::string> write(std::string_view data);

  // Durable: the data and the new name are on disk before it returns.
  // Cached: renamed without waiting for the disk, for files that can be made
  // again (a lost one is only missing, never half written in place).
  enum class Durability { Durable, Cached };

  // Renames the file onto the target.
  std::expected<void, std::string> commit(Durability durability = Durability::Durable);

 private:
  StagedFile(std::filesystem::path target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace tidelark::platform
