#include "core/naming.hpp"

#include <array>
#include <cstdio>

#include "platform/text_utf8.hpp"

namespace tidelark::core {
namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::string_view file_stem(std::string_view name) {
  auto extension = file_extension(name);
  return extension ? name.substr(0, name.size() - extension->size() - 1) : name;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string numbered_name(std::string_view name, unsigned long n) {
  std::string out(file_stem(name));
  out += "_" + std::to_string(n);
  if (auto ext = file_extension(name)) {
    out += ".";
    out += *ext;
  }
  return out;
}

std::optional<std::string> path_file_name(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

std::string fixed_pattern_stem(const LocalDateTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

std::optional<std::string> date_stem_from_name(std::string_view name) {
  const std::u32string text = utf8::decode_all(name);
  // Group widths; each group after the first may be led by one non-digit.
  static constexpr std::array<std::size_t, 6> kWidths = {4, 2, 2, 2, 2, 2};
  for (std::size_t start = 0; start < text.size(); ++start) {
    std::array<std::string, 6> groups;
    std::size_t i = start;
    bool matched = true;
    for (std::size_t g = 0; g < kWidths.size() && matched; ++g) {
      // A non-digit here can only be the optional separator.
      if (g > 0 && i < text.size() && !is_digit(text[i])) ++i;
      for (std::size_t k = 0; k < kWidths[g]; ++k, ++i) {
        if (i >= text.size() || !is_digit(text[i])) {
          matched = false;
          break;
        }
        groups[g].push_back(static_cast<char>(text[i]));
      }
    }
    if (matched) {
      return groups[0] + "-" + groups[1] + "-" + groups[2] + " " + groups[3] + groups[4] + groups[5];
    }
  }
  return std::nullopt;
}

std::optional<ChosenTime> choose_earliest(const std::optional<LocalDateTime>& capture,
                                          const std::optional<LocalDateTime>& created,
                                          const std::optional<LocalDateTime>& modified, bool has_movie_time) {
  std::optional<ChosenTime> chosen;
  if (capture) chosen = ChosenTime{*capture, "exif"};
  if (created && (!chosen || *created < chosen->time)) chosen = ChosenTime{*created, "created"};
  if (modified && (!chosen || *modified < chosen->time)) chosen = ChosenTime{*modified, "modified"};
  if (chosen && chosen->label == "exif" && has_movie_time) chosen->label = "video";
  return chosen;
}

std::string DuplicateNamer::take(const std::string& candidate) {
  if (given_.insert(candidate).second) return candidate;
  auto dot = candidate.rfind('.');
  std::string stem = dot == std::string::npos ? candidate : candidate.substr(0, dot);
  std::string rest = dot == std::string::npos ? std::string() : candidate.substr(dot);
  auto next = next_.try_emplace(candidate, 1).first;
  for (unsigned long n = next->second;; ++n) {
    std::string name = stem;
    name += '(';
    name += std::to_string(n);
    name += ')';
    name += rest;
    if (given_.insert(name).second) {
      next->second = n + 1;
      return name;
    }
  }
}

}  // namespace tidelark::core
