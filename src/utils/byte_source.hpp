#pragma once

// Random-access input for the metadata readers: a file read through one
// 8 KiB buffer, or bytes already in memory. Every read is bounds-checked, so
// a parser can never read past the end or ask for more than exists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/read_only_file.hpp"
#include "utils/byte_order.hpp"

namespace tidelark {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; false when that range is not all there.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

  bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }
  // `length` bytes into a new vector; nothing when out of range or above `cap`.
  std::optional<std::vector<std::uint8_t>> read_vector(std::uint64_t offset, std::uint64_t length, std::uint64_t cap);
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  static std::optional<FileSource> open(const std::filesystem::path& path);

  std::uint64_t size() const override { return file_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;

  // The file system's record of the open file.
  const platform::FileStatus& status() const { return file_.status(); }

  // Bytes fetched from the file so far (what the buffer cost).
  std::uint64_t bytes_fetched() const { return fetched_; }

 private:
  explicit FileSource(platform::ReadOnlyFile file) : file_(std::move(file)) {}

  platform::ReadOnlyFile file_;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::uint64_t buffer_offset_ = 0;
  std::size_t buffer_length_ = 0;
  std::uint64_t fetched_ = 0;
};

}  // namespace tidelark
