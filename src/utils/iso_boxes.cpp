/*
 * Walks ISO media boxes by reading a header, testing the box and stepping on by its size. find_if
 * is the single loop; the other searches wrap it, those over memory through a MemorySource, so the
 * caller's Rules or the defaults decide how odd sizes are treated.
 */
#include "utils/iso_boxes.hpp"

#include <cstring>

namespace tidelark::boxes {

bool read_header(ByteSource& source, std::uint64_t pos, const Rules& rules, Box& box) {
  if (rules.memo != nullptr) {
    // Matched by position alone, so a memo must serve one source and one large_sizes setting.
    for (const auto& [at, seen] : rules.memo->seen) {
      if (at == pos) {
        box = seen;
        return true;
      }
    }
  }
  std::array<std::uint8_t, 8> head{};
  if (!source.read(pos, head)) return false;
  box.start = pos;
  box.size = be32(head);
  std::memcpy(box.type.data(), head.data() + 4, 4);
  box.header = 8;
  if (box.size == 1 && rules.large_sizes) {
    // The 64-bit size sits right after the 8-byte header; the first test keeps pos + 8 from
    // wrapping.
    if (pos > UINT64_MAX - 8 || !source.read(pos + 8, head)) return false;
    box.size = be64(head);
    box.header = 16;
  }
  if (rules.memo != nullptr && rules.memo->seen.size() < HeaderMemo::kMaxEntries)
    rules.memo->seen.emplace_back(pos, box);
  return true;
}

std::optional<Box> find_if(ByteSource& source, std::uint64_t begin, std::uint64_t end, const Rules& rules,
                           const std::function<bool(const Box&)>& test) {
  std::uint64_t pos = begin;
  for (std::size_t count = 0; count < kMaxBoxesPerWalk && pos < end; ++count) {
    Box box;
    if (!read_header(source, pos, rules, box)) return std::nullopt;
    // Changes only this copy: the memo keeps the stored 0, as another walk may have a different
    // end.
    if (box.size == 0 && rules.zero_runs_to_end) box.size = end - pos;
    const bool sound = is_sound(box, end);
    if ((sound || rules.visit_unsound) && test(box)) return box;
    std::uint64_t step = box.size;
    if (box.size < box.header) {
      if (!rules.undersized_as_empty) return std::nullopt;
      // A stored size of 5 moves on by 8, so the walk still advances.
      step = box.header;
    } else if (!sound) {
      return std::nullopt;  // runs past the range: nothing after it
    }
    pos += step;
  }
  return std::nullopt;
}

std::optional<Box> find(ByteSource& source, std::uint64_t begin, std::uint64_t end, std::string_view type) {
  return find_if(source, begin, end, Rules{}, [&](const Box& box) { return box.is(type); });
}

std::optional<std::span<const std::uint8_t>> find_child(std::span<const std::uint8_t> payload, std::string_view type,
                                                        const Rules& rules) {
  MemorySource memory(payload);
  auto found = find_if(memory, 0, payload.size(), rules, [&](const Box& box) { return box.is(type); });
  if (!found) return std::nullopt;
  return payload.subspan(static_cast<std::size_t>(found->payload()), static_cast<std::size_t>(found->length()));
}

void for_each_child(std::span<const std::uint8_t> payload,
                    const std::function<bool(const Box&, std::span<const std::uint8_t>)>& visit) {
  MemorySource memory(payload);
  // Default rules pass only sound boxes to the test, which keeps both subspan arguments in range.
  // The answer is inverted because find_if stops on true, while visit returns true to go on.
  find_if(memory, 0, payload.size(), Rules{}, [&](const Box& box) {
    return !visit(box,
                  payload.subspan(static_cast<std::size_t>(box.payload()), static_cast<std::size_t>(box.length())));
  });
}

}  // namespace tidelark::boxes
