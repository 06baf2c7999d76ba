// The /proc/self/mountinfo reader on arbitrary text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/mountinfo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark::platform::linux_mounts;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = parse_mountinfo(text);
  for (const auto& entry : entries) is_browsable(entry);
  // The drive list: byte-sorted, without repeats, never "/" itself.
  auto points = browsable_mount_points(text);
  if (!std::ranges::is_sorted(points) || std::ranges::adjacent_find(points) != points.end() ||
      std::ranges::find(points, "/") != points.end()) {
    __builtin_trap();
  }
  return 0;
}
