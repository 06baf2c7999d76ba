/*
 * Turns --shift texts into signed seconds with an optional camera name, and seconds back into such
 * a text. The parser cuts the text from the left: camera, sign, days, then the clock. A piece that
 * does not fit ends it with a fault naming the whole text, and one bad text fails a whole list.
 */
#include "cli/time_shift.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tidelark::cli {
namespace {

// Digits only; nothing for an empty or too long run.
std::optional<std::int64_t> digits(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole run: "1x" stops at the x and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<core::TimeShift, std::string> parse_time_shift(std::string_view text) {
  const auto fault = [&] {
    return std::unexpected("--shift takes [CAMERA=]+HH:MM[:SS] or -D.HH:MM[:SS], not \"" + std::string(text) + "\"");
  };
  core::TimeShift shift;
  std::string_view amount = text;
  // Split at the last equals sign, so a camera name may hold one itself: "A=B=+1:00" gives the
  // camera "A=B".
  if (const auto equals = text.rfind('='); equals != std::string_view::npos) {
    if (equals == 0) return fault();
    shift.camera = std::string(text.substr(0, equals));
    amount = text.substr(equals + 1);
  }
  if (amount.empty() || (amount[0] != '+' && amount[0] != '-')) return fault();
  const bool negative = amount[0] == '-';
  amount.remove_prefix(1);
  std::int64_t days = 0;
  if (const auto dot = amount.find('.'); dot != std::string_view::npos) {
    auto d = digits(amount.substr(0, dot), 5);
    if (!d || *d > 36524) return fault();
    days = *d;
    amount.remove_prefix(dot + 1);
  }
  // HH:MM or HH:MM:SS; minutes and seconds have exactly two digits.
  const auto first = amount.find(':');
  if (first == std::string_view::npos) return fault();
  const std::string_view clock = amount.substr(first + 1);
  // Either MM or MM:SS is left here; "+1:5" leaves a single character and is refused.
  if (clock.size() != 2 && (clock.size() != 5 || clock[2] != ':')) return fault();
  auto hours = digits(amount.substr(0, first), 2);
  auto minutes = digits(clock.substr(0, 2), 2);
  auto seconds = clock.size() == 5 ? digits(clock.substr(3), 2) : std::optional<std::int64_t>(0);
  if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return fault();
  // "+2.03:00" gives (2 * 24 + 3) * 3600 = 183600 seconds. The largest day count accepted exceeds
  // a signed 32-bit value, so the sum needs 64 bits.
  const std::int64_t total = ((days * 24 + *hours) * 60 + *minutes) * 60 + *seconds;
  shift.seconds = negative ? -total : total;
  return shift;
}

std::string shift_text(std::int64_t seconds) {
  std::string out(seconds < 0 ? "-" : "+");
  // Negated as unsigned, because the lowest int64 has no positive counterpart.
  std::uint64_t rest = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
  auto two = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  // -183845 splits into 2 days and 11045 seconds, giving "-2.03:04:05"; under one day the day part
  // is left out.
  if (rest >= 86400) out += std::to_string(rest / 86400) + ".";
  rest %= 86400;
  out += two(rest / 3600) + ":" + two(rest / 60 % 60) + ":" + two(rest % 60);
  return out;
}

std::expected<std::vector<core::TimeShift>, std::string> parse_time_shifts(const std::vector<std::string>& texts) {
  std::vector<core::TimeShift> shifts;
  for (const auto& text : texts) {
    auto shift = parse_time_shift(text);
    if (!shift) return std::unexpected(shift.error());
    shifts.push_back(std::move(*shift));
  }
  return shifts;
}

}  // namespace tidelark::cli
