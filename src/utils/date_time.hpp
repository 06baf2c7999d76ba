#pragma once

// The one wall-clock date-time of the program, its texts and its calendar
// arithmetic. Every time text is written and read here: the records' and the
// journals' "2024-01-02 03:04:05", the stem "2024-01-02 030405" of a
// fixed-pattern name, and names after the user's date_format.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// A wall-clock date and time to the second, without zone. A time read from a
// file or a clock exists in the calendar and lies in years 0-9999; fields
// rolled over from a text (see parse_time_text) may leave those years.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Chronological for times that exist in the calendar.
  auto operator<=>(const LocalDateTime&) const = default;
};

// A date that exists in the proleptic Gregorian calendar, hour 0-23, minute
// and second 0-59, year 0-9999.
bool is_valid_date_time(const LocalDateTime& time);

// Seconds since 1970-01-01 00:00:00 when `time` is read as UTC. Fields out of
// range count on the way calendar arithmetic does: month 13 is January of
// the next year, day 0 the last day of the month before, hour 25 one o'clock
// the day after.
std::int64_t unix_seconds_of(const LocalDateTime& time);

// `time` with out-of-range fields rolled over ("2024-02-30 25:00:00" is
// 2024-03-02 01:00:00); the year may then leave 0-9999.
LocalDateTime rolled_over(const LocalDateTime& time);

// The digits UTC shows at an instant; nothing outside years 0-9999.
std::optional<LocalDateTime> utc_date_time(std::int64_t unix_seconds);

// The computer's local wall-clock time at an instant, by the system's zone
// rules; nothing outside years 0-9999 or when the system cannot convert it.
// A leap second (:60) shows as :59: the texts have no room for it.
std::optional<LocalDateTime> local_date_time(std::int64_t unix_seconds);

// "2024-01-02 03:04:05"; the year has at least four digits.
std::string format_time_text(const LocalDateTime& time);

// "2024-01-02 030405": the stem of a new name in the fixed pattern.
std::string format_stem_text(const LocalDateTime& time);

// What parse_time_text makes of fields that do not exist in the calendar.
enum class OutOfRange { Refuse, RollOver };

// A text of exactly the form "YYYY-MM-DD HH:MM:SS" (ASCII digits); anything
// else is nothing. Fields out of range ("2024-02-30 25:00:00") are nothing,
// or with RollOver are rolled over as rolled_over() does.
std::optional<LocalDateTime> parse_time_text(std::string_view text, OutOfRange out_of_range = OutOfRange::Refuse);

// A user's date_format, split once: the tokens YYYY, MM, DD, HH, mm, ss are
// replaced in that order at every occurrence, so a run of one letter holds
// as many tokens as fit and keeps the rest as text ("YYYYY" is the year and
// "Y"). The year is written without padding ("999", "-1"), the other fields
// with two digits. An empty format is "YYYY-MM-DD HHmmss".
class DateFormat {
 public:
  explicit DateFormat(std::string_view format);

  // Writes `time` after what `out` holds; allocates only to grow `out`.
  void append_to(std::string& out, const LocalDateTime& time) const;
  std::string format(const LocalDateTime& time) const;

 private:
  struct Part {
    char field = 0;      // 'Y', 'M', 'D', 'H', 'm', 's', or 0 for text
    std::size_t at = 0;  // the text in literals_, when field is 0
    std::size_t length = 0;
  };
  std::string literals_;
  std::vector<Part> parts_;
};

}  // namespace tidelark
