/*
 * Shifts a count of 100 ns ticks to the 1970 epoch and splits it into whole seconds and
 * nanoseconds.
 */
#include "platform/file_times.hpp"

#include <algorithm>
#include <cstdint>

namespace tidelark::platform {

FileTimestamp from_windows_ticks(std::uint64_t ticks) {
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
  constexpr std::int64_t kTicksPerSecond = 10000000;
  // Ticks past 2^63 are more than 29000 years on: kept within range.
  const std::int64_t since_1970 =
      static_cast<std::int64_t>(std::min<std::uint64_t>(ticks, INT64_MAX)) - kTicksFrom1601To1970;
  std::int64_t seconds = since_1970 / kTicksPerSecond;
  std::int64_t rest = since_1970 % kTicksPerSecond;
  // Division truncates toward zero, so times before 1970 borrow a second: -1 tick becomes second
  // -1 with 999999900 ns.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return FileTimestamp{seconds, static_cast<std::uint32_t>(rest * 100)};
}

}  // namespace tidelark::platform
