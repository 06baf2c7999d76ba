#include "core/name_time.hpp"

#include <cstdlib>

#include "core/name_patterns.hpp"
#include "utils/date_time.hpp"

namespace tidelark::core {
namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "dddd?dd?dd?dddd" and up to two more digits, each "?" one character that
// is not a digit. Only names that start with a date and a time are compared.
bool starts_dated(std::string_view name) {
  // Both lambdas advance this one index, so the && chain must run left to right: "2024-01-02 0304"
  // is eaten as 4, 1, 2, 1, 2, 1 and 4 characters and ends with i at 15.
  std::size_t i = 0;
  auto digits = [&](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k, ++i) {
      if (i >= name.size() || !ascii_digit(name[i])) return false;
    }
    return true;
  };
  // One character: a whole UTF-8 sequence.
  auto separator = [&] {
    if (i >= name.size() || ascii_digit(name[i])) return false;
    ++i;
    while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    return true;
  };
  return digits(4) && separator() && digits(2) && separator() && digits(2) && separator() && digits(4);
}

std::optional<std::int64_t> name_delta(std::string_view old_name, std::string_view new_name) {
  if (!starts_dated(old_name)) return std::nullopt;
  auto a = name_time_seconds(old_name);
  if (!a) return std::nullopt;
  auto b = name_time_seconds(new_name);
  if (!b) return std::nullopt;
  // New minus old, so a positive result means the old name's time is the earlier one.
  return *b - *a;
}

}  // namespace

std::optional<std::int64_t> name_time_seconds(std::string_view name) {
  auto found = find_name_time(name, /*real_dates_only=*/false);
  if (!found) return std::nullopt;
  // Out-of-range fields count on, as in a time text read with RollOver.
  return unix_seconds_of(found->time);
}

std::optional<TimeMark> time_mark(std::string_view old_name, std::string_view new_name, std::int64_t tolerance) {
  if (tolerance <= 0) return old_name == new_name ? std::optional(TimeMark::Equal) : std::nullopt;
  auto d = name_delta(old_name, new_name);
  if (!d) return std::nullopt;
  if (*d == 0) return TimeMark::Equal;
  if (std::llabs(*d) <= tolerance) return TimeMark::Close;
  // With a tolerance of 60, an old name at 03:04:05 and a new one at 03:06:05 give 120, which is
  // Earlier.
  return *d > tolerance ? TimeMark::Earlier : TimeMark::Later;
}

bool same_time(std::string_view old_name, std::string_view new_name, std::int64_t tolerance) {
  if (old_name == new_name) return true;
  if (tolerance <= 0) return false;
  auto d = name_delta(old_name, new_name);
  return d && std::llabs(*d) <= tolerance;
}

const char* mark_text(TimeMark mark) {
  switch (mark) {
    case TimeMark::Equal:
      return "=";
    case TimeMark::Close:
      return "≈";
    case TimeMark::Earlier:
      return "<";
    case TimeMark::Later:
      return ">";
  }
  return "";
}

}  // namespace tidelark::core
