/*
 * Takes names apart and builds new ones purely as text, without looking at the disk. The stem
 * helpers split where file_extension() says the extension begins, the time helpers turn a name or
 * a file's times into a date, and DuplicateNamer keeps the finished names unique. Its methods
 * share one set of names handed out and one map of numbers to try next, so the order of calls
 * decides which file keeps the plain name and which gets a number.
 */
#include "core/naming.hpp"

#include <filesystem>

#include "core/name_patterns.hpp"
#include "platform/name_rules.hpp"

namespace tidelark::core {
// The extra 1 is the dot. An empty extension still counts as one, so "a." loses its dot: 2 - 0 - 1
// leaves "a".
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
  // "/" everywhere; "\" too where it is the system's separator.
  constexpr std::string_view separators = std::filesystem::path::preferred_separator == '/' ? "/" : "/\\";
  std::optional<std::string_view> last;
  std::size_t start = 0;
  // With `<=` a path ending in a separator yields one last empty part, which is skipped; `end` is
  // then the path's size, so the next `start` lies past it and the loop stops.
  while (start <= path.size()) {
    auto end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

std::optional<std::string> date_stem_from_name(std::string_view name) {
  // Digits that are no date (month 13, 25 o'clock) are passed over.
  auto found = find_full_name_time(name);
  if (!found) return std::nullopt;
  return format_stem_text(found->time);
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

std::string duplicate_suffix_text(std::string_view suffix, unsigned long n) {
  static constexpr std::string_view kDefaultSuffix = "(c)";
  if (suffix.empty()) suffix = kDefaultSuffix;
  const std::string number = std::to_string(n);
  // "_x" gives "_x", then "_x(2)"; "(c)" gives "(1)", then "(2)".
  if (suffix.find('c') == std::string_view::npos) {
    return n == 1 ? std::string(suffix) : std::string(suffix) + "(" + number + ")";
  }
  std::string out;
  for (char c : suffix) {
    if (c == 'c') {
      out += number;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> DuplicateNamer::take_group(const std::string& stem, const std::vector<std::string>& rests) {
  // Only the stem comes back, so the names below must be joined exactly as in the callback, or
  // they would differ from those claimed.
  const std::string shared =
      take_group_stem(stem, rests.size(), [&](std::size_t i, const std::string& with) { return with + rests[i]; });
  std::vector<std::string> names(rests.size());
  for (std::size_t i = 0; i < rests.size(); ++i) names[i] = shared + rests[i];
  return names;
}

std::string DuplicateNamer::take(const std::string& candidate) {
  const auto dot = candidate.rfind('.');
  if (whole_stems_) {
    const std::string rest = dot == std::string::npos ? std::string() : candidate.substr(dot);
    return take_group_stem(candidate.substr(0, dot), 1,
                           [&](std::size_t, const std::string& with) { return with + rest; }) +
           rest;
  }
  // The insert is both test and claim: it fails when the key is already given.
  if (given_.insert(platform::name_key(candidate)).second) return candidate;
  const std::string stem = dot == std::string::npos ? candidate : candidate.substr(0, dot);
  const std::string rest = dot == std::string::npos ? std::string() : candidate.substr(dot);
  auto next = next_.try_emplace(platform::name_key(candidate), 1).first;
  // Each numbered name is still checked, since it may have been given as a candidate itself. After
  // "a.jpg" and "a(1).jpg", a third "a.jpg" starts at 2, gets "a(2).jpg" and leaves 3 for the
  // next.
  for (unsigned long n = next->second;; ++n) {
    std::string name = numbered_stem(stem, n) + rest;
    if (given_.insert(platform::name_key(name)).second) {
      next->second = n + 1;
      return name;
    }
  }
}

}  // namespace tidelark::core
