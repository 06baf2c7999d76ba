#pragma once

// The --shift option of rename and archive: a camera clock correction.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/view_planner.hpp"

namespace tidelark::cli {

// "[CAMERA=]±[D.]HH:MM[:SS]": "+1:00" moves every capture time an hour on,
// "Canon EOS R5=-0.00:02:30" the Canon's two and a half minutes back,
// "+2.03:00" two days and three hours on. The sign is required; minutes and
// seconds have two digits and stay below 60. A usage fault names the text.
std::expected<core::TimeShift, std::string> parse_time_shift(std::string_view text);

// "+01:02:00", "-2.03:04:05": a shift as --shift takes it.
std::string shift_text(std::int64_t seconds);

// Every --shift given, in order.
std::expected<std::vector<core::TimeShift>, std::string> parse_time_shifts(const std::vector<std::string>& texts);

}  // namespace tidelark::cli
