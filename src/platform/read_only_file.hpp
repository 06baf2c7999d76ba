#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/file_times.hpp"

namespace tidelark::platform {

// A file opened for reading only, closed when the object goes away. Opening
// never blocks (a FIFO or device named like a photo gives a file that simply
// has no data to offer).
class ReadOnlyFile {
 public:
  static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // What the file system reported of the open file when it was opened
  // (type, size, modified and birth times).
  const FileStatus& status() const { return status_; }
  std::uint64_t size() const { return status_.size; }

  // Reads up to `length` bytes at `offset` without moving any file position;
  // returns the count read (short only at the end of the file), or nothing on
  // a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t length) const;

 private:
  ReadOnlyFile(int descriptor, const FileStatus& status) : descriptor_(descriptor), status_(status) {}
  int descriptor_ = -1;
  FileStatus status_;
};

}  // namespace tidelark::platform
