#include "core/name_patterns.hpp"

#include <string>

namespace tidelark::core {
namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// UTF-8 to code points; a broken sequence counts as one non-digit character.
std::u32string decode_loosely(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    bool valid = length != 0 && i + length <= text.size();
    char32_t c = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(valid ? c : U'\uFFFD');
    i += valid ? length : 1;
  }
  return out;
}

// One pattern at one start. Each "\D?" is decided by the next character
// alone (a digit can only start the group), so there is nothing to retry.
std::optional<NameMatch> match_at(const std::u32string& text, std::size_t start, std::size_t groups) {
  NameMatch match;
  match.groups = groups;
  std::size_t i = start;
  for (std::size_t g = 0; g < groups; ++g) {
    if (g > 0 && i < text.size() && !is_digit(text[i])) ++i;
    const std::size_t width = g == 0 ? 4 : 2;
    int value = 0;
    for (std::size_t k = 0; k < width; ++k, ++i) {
      if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
      value = value * 10 + static_cast<int>(text[i] - U'0');
    }
    match.fields[g] = value;
  }
  // The shorter patterns end in "(?!\d)".
  if (groups != 6 && i < text.size() && is_digit(text[i])) return std::nullopt;
  return match;
}

}  // namespace

bool exists_in_calendar(long long year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

std::optional<NameMatch> find_name_time(std::string_view name, bool real_dates_only) {
  const std::u32string text = decode_loosely(name);
  for (std::size_t groups : {6, 5, 3}) {
    for (std::size_t start = 0; start < text.size(); ++start) {
      auto match = match_at(text, start, groups);
      if (!match) continue;
      const auto& f = match->fields;
      if (real_dates_only && !exists_in_calendar(f[0], f[1], f[2], f[3], f[4], f[5])) continue;
      return match;
    }
  }
  return std::nullopt;
}

}  // namespace tidelark::core
