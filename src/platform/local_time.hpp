#pragma once

#include <cstdint>
#include <optional>

namespace tidelark::platform {

// The fields the system's clock conversion gives, as it gives them (a zone
// with leap seconds shows second 60). utils/date_time turns them into the
// program's LocalDateTime; nothing else reads them.
struct CivilTime {
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The computer's local wall-clock time at an instant (seconds since
// 1970-01-01 00:00:00 UTC), by the operating system's zone rules and the TZ
// setting; nothing when the system cannot show that instant.
std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds);

}  // namespace tidelark::platform
