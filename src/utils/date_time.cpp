/*
 * Converts between instants, calendar dates and the 19-character time text, with day counts from
 * 1970-01-01 as the common step. A UTC instant is split into whole days and the rest of a day, and
 * the days then become a date. Local times come from the platform call instead, but both paths end
 * in the same range check and give nothing when it fails. days_in_month and unix_seconds_of check
 * nothing themselves, so callers must pass fields in range.
 */
#include "utils/date_time.hpp"

#include <cstdio>

#include "platform/local_time.hpp"

namespace tidelark {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Floor division that also works for instants before 1970.

std::optional<LocalDateTime> checked(std::int64_t year, int month, int day, int hour, int minute, int second) {
  // The range is tested on the 64-bit year, so the cast to int below cannot cut off a huge value
  // and make it look valid.
  if (year < 0 || year > 9999) return std::nullopt;
  LocalDateTime time{static_cast<int>(year), month, day, hour, minute, second};
  if (!is_valid_date_time(time)) return std::nullopt;
  return time;
}

}  // namespace

int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is used as an index unchecked; is_valid_date_time tests it before it calls this.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool is_valid_date_time(const LocalDateTime& t) {
  if (t.year < 0 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return false;
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Howard Hinnant's days_from_civil.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count to the year before, so the leap day falls at the end of the shifted
  // year. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Plain division rounds towards zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 86400 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Howard Hinnant's civil_from_days.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  // Day -1 arrives here with yoe 369, doy 305 and mp 9, which gives day 31, month 12 and year
  // 1969.
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t unix_seconds_of(const LocalDateTime& t) {
  return days_from_civil(t.year, t.month, t.day) * kSecondsPerDay + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

std::optional<LocalDateTime> utc_date_time(std::int64_t unix_seconds) {
  // Years 0-9999 span about +-2.5e11 seconds; refuse anything far outside
  // before the arithmetic below could overflow.
  constexpr std::int64_t kLimit = std::int64_t{400} * 366 * kSecondsPerDay * 30;
  if (unix_seconds < -kLimit || unix_seconds > kLimit) return std::nullopt;
  const std::int64_t days = floor_div(unix_seconds, kSecondsPerDay);
  // Never negative, because the days were rounded down: instant -1 is day -1 with rest 86399, so
  // 23:59:59.
  const std::int64_t rest = unix_seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  return checked(date.year, date.month, date.day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
                 static_cast<int>(rest % 60));
}

std::optional<LocalDateTime> local_date_time(std::int64_t unix_seconds) {
  auto civil = platform::local_civil_time(unix_seconds);
  if (!civil) return std::nullopt;
  // Zones with leap seconds can show :60; the text form has no room for it.
  int second = civil->second > 59 ? 59 : civil->second;
  return checked(civil->year, civil->month, civil->day, civil->hour, civil->minute, second);
}

std::string format_time_text(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::optional<LocalDateTime> parse_time_text(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // A non-digit gives -1, which no field allows, so the validity check below also catches bad
  // digits.
  auto number = [&](std::size_t at, std::size_t width) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  LocalDateTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  if (!is_valid_date_time(t)) return std::nullopt;
  return t;
}

}  // namespace tidelark
