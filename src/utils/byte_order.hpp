#pragma once

// Little- and big-endian numbers from bytes held in memory. Every reader
// takes the bytes and a position and never looks outside them: a number that
// is not all there reads as 0. Parsers still check their lengths first (a
// short structure is a fault to report, not a zero); this is the net below.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tidelark {

enum class ByteOrder { Little, Big };

// The unsigned number of `width` bytes (at most 8) at `at`.
constexpr std::uint64_t read_uint(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width,
                                  ByteOrder order) {
  if (width > 8 || at > bytes.size() || width > bytes.size() - at) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t from = order == ByteOrder::Big ? at + i : at + width - 1 - i;
    value = value << 8 | bytes[from];
  }
  return value;
}

constexpr std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at, ByteOrder order) {
  return static_cast<std::uint16_t>(read_uint(bytes, at, 2, order));
}
constexpr std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at, ByteOrder order) {
  return static_cast<std::uint32_t>(read_uint(bytes, at, 4, order));
}
constexpr std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::size_t at, ByteOrder order) {
  return read_uint(bytes, at, 8, order);
}

constexpr std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u16(bytes, at, ByteOrder::Big);
}
constexpr std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u32(bytes, at, ByteOrder::Big);
}
constexpr std::uint64_t be64(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u64(bytes, at, ByteOrder::Big);
}
constexpr std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u16(bytes, at, ByteOrder::Little);
}
constexpr std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u32(bytes, at, ByteOrder::Little);
}
constexpr std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return read_u64(bytes, at, ByteOrder::Little);
}

// The order a TIFF-style header names in its first two bytes: "II" little,
// "MM" big; nothing for anything else.
constexpr std::optional<ByteOrder> tiff_byte_order(std::span<const std::uint8_t> head) {
  if (head.size() < 2 || head[0] != head[1]) return std::nullopt;
  if (head[0] == 'I') return ByteOrder::Little;
  if (head[0] == 'M') return ByteOrder::Big;
  return std::nullopt;
}

// Numbers read one after another. The first read that runs past the end
// reads 0 and leaves the cursor failed, and so do all reads after it.
class ByteCursor {
 public:
  constexpr ByteCursor(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

  constexpr std::uint64_t take(std::size_t width) {
    if (!ok_ || width > 8 || width > bytes_.size() - at_) {
      ok_ = false;
      return 0;
    }
    const std::uint64_t value = read_uint(bytes_, at_, width, order_);
    at_ += width;
    return value;
  }
  constexpr bool ok() const { return ok_; }
  constexpr std::size_t position() const { return at_; }
  constexpr std::span<const std::uint8_t> rest() const { return bytes_.subspan(at_); }

 private:
  std::span<const std::uint8_t> bytes_;
  ByteOrder order_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace tidelark
