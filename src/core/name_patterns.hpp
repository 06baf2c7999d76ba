#pragma once

// The three patterns that find a date and time written in a file name:
// "(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})", then the same
// without seconds and not followed by a digit, then the date alone not
// followed by a digit. Digits are ASCII; a separator is one character (a
// code point: a character outside the BMP is never cut in half).

#include <cstddef>
#include <optional>
#include <string_view>

#include "utils/date_time.hpp"

namespace tidelark::core {

struct NameMatch {
  LocalDateTime time;      // as written, missing fields 0; it need not exist
  std::size_t groups = 0;  // 6, 5 or 3
};

// The first match of the first pattern that matches anywhere. With
// `real_dates_only`, a match whose fields do not exist in the calendar is
// skipped and the search goes on after its first digit.
std::optional<NameMatch> find_name_time(std::string_view name, bool real_dates_only);

// The first six-group match that exists in the calendar; the patterns
// without seconds or without a time are not tried.
std::optional<NameMatch> find_full_name_time(std::string_view name);

}  // namespace tidelark::core
