#include "core/name_patterns.hpp"

#include <array>
#include <initializer_list>
#include <string>

#include "platform/text_utf8.hpp"

namespace tidelark::core {
namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// One pattern at one start. Each "\D?" is decided by the next character
// alone (a digit can only start the group), so there is nothing to retry.
std::optional<NameMatch> match_at(const std::u32string& text, std::size_t start, std::size_t groups) {
  std::array<int, 6> fields{};
  std::size_t i = start;
  for (std::size_t g = 0; g < groups; ++g) {
    if (g > 0 && i < text.size() && !is_digit(text[i])) ++i;
    const std::size_t width = g == 0 ? 4 : 2;
    int value = 0;
    for (std::size_t k = 0; k < width; ++k, ++i) {
      if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
      value = value * 10 + static_cast<int>(text[i] - U'0');
    }
    fields[g] = value;
  }
  // The shorter patterns end in "(?!\d)".
  if (groups != 6 && i < text.size() && is_digit(text[i])) return std::nullopt;
  return NameMatch{{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}, groups};
}

// The patterns in turn; the first that matches anywhere wins.
std::optional<NameMatch> search(std::string_view name, bool real_dates_only,
                                std::initializer_list<std::size_t> patterns) {
  const std::u32string text = utf8::decode_all(name);
  for (std::size_t groups : patterns) {
    for (std::size_t start = 0; start < text.size(); ++start) {
      auto match = match_at(text, start, groups);
      if (!match) continue;
      if (real_dates_only && !is_valid_date_time(match->time)) continue;
      return match;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<NameMatch> find_name_time(std::string_view name, bool real_dates_only) {
  return search(name, real_dates_only, {6, 5, 3});
}

std::optional<NameMatch> find_full_name_time(std::string_view name) { return search(name, true, {6}); }

}  // namespace tidelark::core
