/*
 * Splits a Unix time into calendar fields in the process's time zone, with nullopt when
 * localtime_r fails.
 */
#include "platform/local_time.hpp"

#include <ctime>

namespace tidelark::platform {

std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds) {
  std::time_t instant = static_cast<std::time_t>(unix_seconds);
  std::tm fields{};
  if (::localtime_r(&instant, &fields) == nullptr) return std::nullopt;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return CivilTime{static_cast<std::int64_t>(fields.tm_year) + 1900,
                   fields.tm_mon + 1,
                   fields.tm_mday,
                   fields.tm_hour,
                   fields.tm_min,
                   fields.tm_sec};
}

}  // namespace tidelark::platform
