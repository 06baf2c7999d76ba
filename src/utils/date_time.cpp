/*
 * Converts between Unix seconds and calendar dates, and reads and writes dates as text. Two
 * inverse day-count functions carry the arithmetic, and rolling over an out-of-range date is a
 * trip through both: date to seconds and back. Conversions from seconds and strict parsing pass
 * their result through is_valid_date_time, so they give a real date in years 0 to 9999 or nothing.
 * DateFormat splits its pattern into parts once, in the constructor, and append_to then only walks
 * those parts.
 */
#include "utils/date_time.hpp"

#include "platform/local_time.hpp"

namespace tidelark {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::string_view kDefaultDateFormat = "YYYY-MM-DD HHmmss";

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` indexes the table unchecked and must be 1 to 12; is_valid_date_time therefore tests the
// month before it calls this.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// a / b rounded towards minus infinity: instants before 1970 and months
// before January need it.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Howard Hinnant's days_from_civil: days from 1970-01-01 to a date.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: 0 for 1 March itself, and (153 * 10 + 2) / 5 = 306 for 1 January.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388
  // + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

// Howard Hinnant's civil_from_days, with the time of day: any year that
// fits an int.
LocalDateTime date_time_of(std::int64_t unix_seconds) {
  std::int64_t days = floor_div(unix_seconds, kSecondsPerDay);
  // Never negative, because the days were rounded down: second -1 is day -1 with 86399 left, which
  // is 1969-12-31 23:59:59.
  const std::int64_t rest = unix_seconds - days * kSecondsPerDay;
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March (0) to February (11), so 10 and 11 are January and February, which
  // fall in the next calendar year.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)),
          month,
          day,
          static_cast<int>(rest / 3600),
          static_cast<int>(rest % 3600 / 60),
          static_cast<int>(rest % 60)};
}

std::optional<LocalDateTime> checked(const LocalDateTime& time) {
  if (!is_valid_date_time(time)) return std::nullopt;
  return time;
}

// `value` in decimal after `out`, with at least `width` digits after its sign.
void append_number(std::string& out, std::int64_t value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Counted on the magnitude in unsigned arithmetic: INT64_MIN has no
  // positive twin.
  auto magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) out += '-';
  // The zeros go between sign and digits: -5 with width 2 becomes "-05".
  if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
  while (n > 0) out += digits[--n];
}

// "2024-01-02 03:04:05" with `time_separator` between hours, minutes and
// seconds ('\0' for none).
std::string fixed_text(const LocalDateTime& t, char time_separator) {
  std::string out;
  out.reserve(20);
  append_number(out, t.year, 4);
  out += '-';
  append_number(out, t.month, 2);
  out += '-';
  append_number(out, t.day, 2);
  out += ' ';
  append_number(out, t.hour, 2);
  if (time_separator != '\0') out += time_separator;
  append_number(out, t.minute, 2);
  if (time_separator != '\0') out += time_separator;
  append_number(out, t.second, 2);
  return out;
}

}  // namespace

bool is_valid_date_time(const LocalDateTime& t) {
  if (t.year < 0 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return false;
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

std::int64_t unix_seconds_of(const LocalDateTime& t) {
  // Months outside 1-12 move into the year; the day and the time of day are
  // counted on from the first of the month.
  const std::int64_t months = std::int64_t{t.year} * 12 + (t.month - 1);
  // Month 13 of 2023 becomes January 2024 and month 0 of 2024 becomes December 2023. Days need no
  // such step: 30 February 2023 is 29 days after 1 February, which is 2 March.
  const std::int64_t year = floor_div(months, 12);
  const int month = static_cast<int>(months - year * 12) + 1;
  return (days_from_civil(year, month, 1) + (t.day - 1)) * kSecondsPerDay + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

LocalDateTime rolled_over(const LocalDateTime& time) {
  return is_valid_date_time(time) ? time : date_time_of(unix_seconds_of(time));
}

std::optional<LocalDateTime> utc_date_time(std::int64_t unix_seconds) {
  // Years 0-9999 span about +-2.5e11 seconds; refuse anything far outside
  // before the arithmetic could overflow.
  constexpr std::int64_t kLimit = std::int64_t{400} * 366 * kSecondsPerDay * 30;
  if (unix_seconds < -kLimit || unix_seconds > kLimit) return std::nullopt;
  // The limit above is wider than the years allowed, so the exact range check is still needed
  // here.
  return checked(date_time_of(unix_seconds));
}

std::optional<LocalDateTime> local_date_time(std::int64_t unix_seconds) {
  auto civil = platform::local_civil_time(unix_seconds);
  if (!civil || civil->year < 0 || civil->year > 9999) return std::nullopt;
  // A leap second (60) is held at 59; checked would otherwise refuse the whole time.
  const int second = civil->second > 59 ? 59 : civil->second;
  return checked({static_cast<int>(civil->year), civil->month, civil->day, civil->hour, civil->minute, second});
}

std::string format_time_text(const LocalDateTime& time) { return fixed_text(time, ':'); }

std::string format_stem_text(const LocalDateTime& time) { return fixed_text(time, '\0'); }

std::optional<LocalDateTime> parse_time_text(std::string_view text, OutOfRange out_of_range) {
  // The length is tested first, which keeps every index used below inside the text.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const LocalDateTime written{two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17)};
  // "2024-02-30 10:00:00" gives 2024-03-01 10:00:00 here and nothing in the strict case. Text of
  // the wrong shape has already been refused in both.
  if (out_of_range == OutOfRange::RollOver) return rolled_over(written);
  return checked(written);
}

DateFormat::DateFormat(std::string_view format) {
  if (format.empty()) format = kDefaultDateFormat;
  literals_.reserve(format.size());
  std::size_t pending = 0;  // where the text not yet in a part starts
  auto flush = [&] {
    // A literal part holds an offset and a length into literals_, not a pointer, so it stays right
    // when the string grows. Neighbouring literal runs end up in one part, since a flush comes
    // only before a field and at the end.
    if (literals_.size() > pending) parts_.push_back({0, pending, literals_.size() - pending});
    pending = literals_.size();
  };
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    const std::size_t run = j - i;
    const std::size_t width = c == 'Y' ? 4 : (c == 'M' || c == 'D' || c == 'H' || c == 'm' || c == 's') ? 2 : 0;
    if (width != 0) {
      // A run may hold several fields, and what is left over is plain text: "MMMM" writes the
      // month twice, "MMM" writes it once followed by "M". Letter case matters, as 'M' is the
      // month and 'm' the minute.
      for (std::size_t k = 0; k < run / width; ++k) {
        flush();
        parts_.push_back({c, 0, 0});
      }
      literals_.append(run % width, c);
    } else {
      literals_.append(format.substr(i, run));
    }
    i = j;
  }
  flush();
}

void DateFormat::append_to(std::string& out, const LocalDateTime& t) const {
  for (const Part& part : parts_) {
    switch (part.field) {
      case 'Y':
        // The year is not padded here: year 987 gives "987", where fixed_text gives "0987".
        append_number(out, t.year, 1);
        break;
      case 'M':
        append_number(out, t.month, 2);
        break;
      case 'D':
        append_number(out, t.day, 2);
        break;
      case 'H':
        append_number(out, t.hour, 2);
        break;
      case 'm':
        append_number(out, t.minute, 2);
        break;
      case 's':
        append_number(out, t.second, 2);
        break;
      default:
        out.append(literals_, part.at, part.length);
        break;
    }
  }
}

std::string DateFormat::format(const LocalDateTime& time) const {
  std::string out;
  append_to(out, time);
  return out;
}

}  // namespace tidelark
