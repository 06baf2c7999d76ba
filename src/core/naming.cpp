#include "core/naming.hpp"

#include <algorithm>

#include "core/name_patterns.hpp"

namespace tidelark::core {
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
  return stem_text({t.year, t.month, t.day, t.hour, t.minute, t.second});
}

std::optional<std::string> date_stem_from_name(std::string_view name) {
  // Digits that are no date (month 13, 25 o'clock) are passed over.
  auto found = find_full_name_time(name);
  if (!found) return std::nullopt;
  return stem_text(found->fields);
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

std::vector<std::string> DuplicateNamer::take_group(const std::string& stem, const std::vector<std::string>& rests) {
  auto numbered = [&stem](unsigned long n) { return n == 0 ? stem : stem + "(" + std::to_string(n) + ")"; };
  std::vector<std::string> plain(rests.size());
  bool free = true;
  for (std::size_t i = 0; i < rests.size(); ++i) {
    plain[i] = stem + rests[i];
    free = free && !given_.contains(plain[i]);
  }
  if (free) {
    for (const auto& name : plain) given_.insert(name);
    return plain;
  }
  // Each part resumes where its last search stopped, as take does.
  std::vector<unsigned long> first_free(rests.size());
  unsigned long n = 1;
  for (std::size_t i = 0; i < rests.size(); ++i) {
    auto it = next_.find(plain[i]);
    unsigned long k = it == next_.end() ? 1 : it->second;
    while (given_.contains(numbered(k) + rests[i])) ++k;
    first_free[i] = k;
    n = std::max(n, k);
  }
  std::vector<std::string> names(rests.size());
  for (;; ++n) {
    bool all_free = true;
    for (std::size_t i = 0; i < rests.size() && all_free; ++i) {
      names[i] = numbered(n) + rests[i];
      all_free = !given_.contains(names[i]);
    }
    if (!all_free) continue;
    for (std::size_t i = 0; i < rests.size(); ++i) {
      given_.insert(names[i]);
      next_[plain[i]] = first_free[i] == n ? n + 1 : first_free[i];
    }
    return names;
  }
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
