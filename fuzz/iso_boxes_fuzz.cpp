// The box walker on arbitrary bytes, under each set of rules its readers use,
// in a file-like source and in memory.

#include <cstddef>
#include <cstdint>
#include <span>

#include "utils/byte_source.hpp"
#include "utils/iso_boxes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark;
  if (size < 1) return 0;
  // The first byte picks the rules; the rest is the input.
  const std::uint8_t pick = data[0];
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  MemorySource source(bytes);
  boxes::Rules rules;
  rules.large_sizes = (pick & 1) != 0;
  rules.zero_runs_to_end = (pick & 2) != 0;
  rules.visit_unsound = (pick & 4) != 0;
  rules.undersized_as_empty = (pick & 8) != 0;
  boxes::HeaderMemo memo;
  if ((pick & 16) != 0) rules.memo = &memo;
  std::size_t seen = 0;
  (void)boxes::find_if(source, 0, bytes.size(), rules, [&](const boxes::Box& box) {
    ++seen;
    if (boxes::is_sound(box, bytes.size())) {
      auto child = boxes::find_child(bytes.subspan(box.payload(), box.length()), "meta");
      (void)child;
    }
    return box.is("moov");
  });
  if (seen > boxes::kMaxBoxesPerWalk) __builtin_trap();
  boxes::for_each_child(bytes, [](const boxes::Box&, std::span<const std::uint8_t> payload) {
    boxes::for_each_child(payload, [](const boxes::Box&, std::span<const std::uint8_t>) { return true; });
    return true;
  });
  return 0;
}
