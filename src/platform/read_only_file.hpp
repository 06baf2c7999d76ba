#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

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

  // The length the file's metadata reports at the time of opening.
  std::uint64_t size() const { return size_; }

  // Reads up to `length` bytes at `offset` without moving any file position;
  // returns the count read (short only at the end of the file), or nothing on
  // a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t length) const;

 private:
  ReadOnlyFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tidelark::platform
