#pragma once

// The one walker of ISO base media boxes (MP4/QuickTime movies, HEIF, CR3),
// in a file or in bytes held in memory. Every header is bounds-checked and a
// walk visits a bounded number of boxes; what counts as a sound box differs
// between the readers, so each says so in its rules.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/byte_source.hpp"

namespace tidelark::boxes {

// Boxes one walk reads at most; a file of tiny boxes ends there.
inline constexpr std::size_t kMaxBoxesPerWalk = 1 << 20;

struct Box {
  std::uint64_t start = 0;   // offset of the header
  std::uint64_t size = 0;    // whole box as stored (the 64-bit size when there is one)
  std::uint64_t header = 8;  // 8, or 16 with a 64-bit size
  std::array<char, 4> type{};

  bool is(std::string_view t) const { return std::string_view(type.data(), 4) == t; }
  std::uint64_t payload() const { return start + header; }
  std::uint64_t length() const { return size - header; }  // only for sound boxes
};

// Headers already read, by position, so that a second walk over the same top
// level does not fetch them again.
struct HeaderMemo {
  static constexpr std::size_t kMaxEntries = 64;
  std::vector<std::pair<std::uint64_t, Box>> seen;
};

struct Rules {
  bool large_sizes = true;           // size 1: a 64-bit size follows (else 1 is simply too small)
  bool zero_runs_to_end = true;      // size 0: the box runs to the end of the range (else it is too small)
  bool visit_unsound = false;        // the test also sees boxes too small or running past the range
  bool undersized_as_empty = false;  // a box too small for its header is passed over as a bare header
  HeaderMemo* memo = nullptr;
};

// The header at `pos`, size as stored (1 replaced by the 64-bit size when
// large sizes are read); false on a short read.
bool read_header(ByteSource& source, std::uint64_t pos, const Rules& rules, Box& box);

// A box that lies within [box.start, end) and is at least its header long.
inline bool is_sound(const Box& box, std::uint64_t end) {
  return box.size >= box.header && box.start <= end && box.size <= end - box.start;
}

// Walks the boxes of [begin, end) in order and answers the first one `test`
// accepts; nothing when the range ends, a header cannot be read, an unsound
// box stops the walk, or the walk reaches kMaxBoxesPerWalk.
std::optional<Box> find_if(ByteSource& source, std::uint64_t begin, std::uint64_t end, const Rules& rules,
                           const std::function<bool(const Box&)>& test);

// The first sound box of `type` in [begin, end), with the default rules.
std::optional<Box> find(ByteSource& source, std::uint64_t begin, std::uint64_t end, std::string_view type);

// The same over bytes in memory: the payload of the first child of `type`.
std::optional<std::span<const std::uint8_t>> find_child(std::span<const std::uint8_t> payload, std::string_view type,
                                                        const Rules& rules = {});

// Each sound child of a payload in memory, as (box, its payload), in order,
// until `visit` answers false or a child is unsound.
void for_each_child(std::span<const std::uint8_t> payload,
                    const std::function<bool(const Box&, std::span<const std::uint8_t>)>& visit);

}  // namespace tidelark::boxes
