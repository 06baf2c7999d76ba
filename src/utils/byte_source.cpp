/*
 * Implements bounds-checked reads from memory and from files. Both kinds test the range first;
 * file reads are then served from the buffer, fetched directly when large, or answered after a
 * refill.
 */
#include "utils/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace tidelark {

std::optional<std::vector<std::uint8_t>> ByteSource::read_vector(std::uint64_t offset, std::uint64_t length,
                                                                 std::uint64_t cap) {
  // The limits are tested before allocating, so a bogus length read from a file cannot demand a
  // huge vector.
  if (length > cap || !contains(offset, length)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!read(offset, bytes)) return std::nullopt;
  return bytes;
}

bool MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!contains(offset, out.size())) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

std::optional<FileSource> FileSource::open(const std::filesystem::path& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::nullopt;
  return FileSource(std::move(*file));
}

bool FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!contains(offset, out.size())) return false;
  if (out.empty()) return true;
  // The first test keeps the unsigned subtraction from wrapping.
  if (offset >= buffer_offset_ && offset - buffer_offset_ + out.size() <= buffer_length_) {
    std::memcpy(out.data(), buffer_.data() + (offset - buffer_offset_), out.size());
    return true;
  }
  // Rounding down costs at most 4095 bytes, so a read of up to 4096 still fits the 8192-byte
  // buffer; larger ones bypass it and leave it unchanged.
  if (out.size() > kBufferSize / 2) {
    auto got = file_.read_at(offset, out.data(), out.size());
    if (!got) return false;
    fetched_ += *got;
    return *got == out.size();
  }
  // Refill from a 4 KiB boundary: small reads just before the last one (a
  // value stored ahead of its IFD) then hit the same buffer.
  std::uint64_t start = offset & ~std::uint64_t{kBufferSize / 2 - 1};
  auto got = file_.read_at(start, buffer_.data(), kBufferSize);
  if (!got) {
    // The failed read may have overwritten the buffer, so its contents no longer count.
    buffer_length_ = 0;
    return false;
  }
  fetched_ += *got;
  buffer_offset_ = start;
  buffer_length_ = *got;
  // A read at 5000 starts the buffer at 4096 and copies from index 904, provided enough bytes
  // arrived.
  if (offset - start + out.size() > buffer_length_) return false;
  std::memcpy(out.data(), buffer_.data() + (offset - start), out.size());
  return true;
}

}  // namespace tidelark
