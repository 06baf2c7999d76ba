#pragma once

// Calendar arithmetic and zone conversion for the time texts. Years are kept
// to 0000-9999 so that every time fits the four-digit text form.

#include <cstdint>
#include <optional>

#include "utils/capture_time_reader.hpp"

namespace tidelark {

// A date that exists in the proleptic Gregorian calendar, hour 0-23, minute
// and second 0-59, year 0-9999.
bool is_valid_date_time(const LocalDateTime& time);

// Days of a month (1-12) of the proleptic Gregorian calendar.
int days_in_month(std::int64_t year, int month);

// Days from 1970-01-01 to the given date.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// The date `days` days after 1970-01-01 (before it when negative); any year.
struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};
CivilDate civil_from_days(std::int64_t days);

// a / b rounded towards minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b);

// Seconds since 1970-01-01 00:00:00 when `time` is read as UTC.
std::int64_t unix_seconds_of(const LocalDateTime& time);

// The digits UTC shows at an instant; nothing outside years 0-9999.
std::optional<LocalDateTime> utc_date_time(std::int64_t unix_seconds);

// The computer's local wall-clock time at an instant, by the system's zone
// rules; nothing outside years 0-9999 or when the system cannot convert it.
std::optional<LocalDateTime> local_date_time(std::int64_t unix_seconds);

}  // namespace tidelark
