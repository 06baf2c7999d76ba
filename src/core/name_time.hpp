#pragma once

// The time written in a file name, and how an old name's time compares with
// the new name's: the marks the rename view shows beside each file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidelark::core {

// Seconds (wall clock read as UTC) of the first date and time in a name:
// six fields, else five, else the date alone; out-of-range fields roll over.
std::optional<std::int64_t> name_time_seconds(std::string_view name);

enum class TimeMark { Equal, Close, Earlier, Later };

// "=" "≈" "<" ">": "<" means the old name's time is earlier than the new
// one's by more than the tolerance. Only an old name that starts with a
// date and a time is compared; a tolerance of 0 only tells equal names.
std::optional<TimeMark> time_mark(std::string_view old_name, std::string_view new_name, std::int64_t tolerance);

// Whether the old name already stands for the new name's time.
bool same_time(std::string_view old_name, std::string_view new_name, std::int64_t tolerance);

const char* mark_text(TimeMark mark);

}  // namespace tidelark::core
