#pragma once

// The three patterns that find a date and time written in a file name:
// "(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})", then the same
// without seconds and not followed by a digit, then the date alone not
// followed by a digit. Digits are ASCII; a separator is one character (a
// code point: a character outside the BMP is never cut in half).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidelark::core {

struct NameMatch {
  std::array<int, 6> fields{};  // year, month, day, hour, minute, second
  std::size_t groups = 0;       // 6, 5 or 3
};

// The first match of the first pattern that matches anywhere. With
// `real_dates_only`, a match whose fields do not exist in the calendar is
// skipped and the search goes on after its first digit.
std::optional<NameMatch> find_name_time(std::string_view name, bool real_dates_only);

// The first six-group match that exists in the calendar; the patterns
// without seconds or without a time are not tried.
std::optional<NameMatch> find_full_name_time(std::string_view name);

bool exists_in_calendar(long long year, int month, int day, int hour, int minute, int second);

// The stem of a new name: "2024-01-02 030405" (the year with at least four digits).
std::string stem_text(const std::array<int, 6>& fields);

}  // namespace tidelark::core
