/*
 * Turns a scanned file list into rename and archive plans; it only computes names and paths, and
 * callers get the plan back as entries. A rename takes its stem either from a time found in the
 * file's name or from one of its recorded times, written through the date format. Claimer then
 * makes that stem unique against the names already given out in the same plan, so list order
 * decides who gets the plain name. Archiving reads a time the same way but uses only its year and
 * month, as a folder. In both plans a file without a usable time gets no entry.
 */
#include "core/view_planner.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <variant>

#include "core/name_patterns.hpp"
#include "utils/companions.hpp"
#include "utils/date_time.hpp"

namespace tidelark::core {
namespace {

constexpr std::string_view kDefaultFormat = "YYYY-MM-DD HHmmss";
constexpr std::string_view kDefaultSuffix = "(c)";
constexpr std::int64_t kSecondsPerDay = 86400;

// Floor division keeps `rest` within 0 to 86399 for times before 1970 too: -1 second is day -1
// with rest 86399, which is 23:59:59 on 1969-12-31.
WallFields from_seconds(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  WallFields out;
  out.year = date.year;
  out.month = date.month;
  out.day = date.day;
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

// Fields as written, rolled over the way calendar arithmetic does.
WallFields rolled_over(std::int64_t year, int month, int day, int hour, int minute, int second) {
  // Fields that form a real date and time come back unchanged; the arithmetic below is for the
  // rest.
  if (exists_in_calendar(year, month, day, hour, minute, second)) return {year, month, day, hour, minute, second};
  // The month is brought into 1 to 12 first, because the day count starts from the first of a real
  // month. Month 0 of year 0 gives months = -1, so y = -1 and m = 12.
  const std::int64_t months = year * 12 + (month - 1);
  const std::int64_t y = floor_div(months, 12);
  const int m = static_cast<int>(months - y * 12) + 1;
  // Day and time are added as an offset from the first of the month, so any excess carries on into
  // month and year. For 2024-02-30 25:00:00 that is February 1 plus 29 days, March 1, plus 25
  // hours: March 2 at 01:00:00.
  const std::int64_t seconds = (days_from_civil(y, m, 1) + (day - 1)) * kSecondsPerDay + std::int64_t{hour} * 3600 +
                               std::int64_t{minute} * 60 + second;
  return from_seconds(seconds);
}

// Does no checking: both characters must exist and be ASCII digits, which read_time_text makes
// sure of before calling.
int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

std::string pad2(std::int64_t n) {
  std::string out = std::to_string(n);
  if (out.size() < 2) out.insert(0, 2 - out.size(), '0');
  return out;
}

// A format split once into literal text and fields. Replacing the tokens one
// after another only ever touches runs of one letter and writes digits, so
// a run of L letters holds floor(L / k) tokens and then L mod k letters.
using FormatPart = std::variant<std::string, char>;

// Walks the format run by run. "YYYYYMM-" has a run of five Y: 5 / 4 gives one year field and 5 %
// 4 leaves one Y as text, so the parts are 'Y', "Y", 'M', "-". A char part is a field and a string
// part is literal text, which is how write_parts tells them apart.
std::vector<FormatPart> compile_format(std::string_view format) {
  if (format.empty()) format = kDefaultFormat;
  std::vector<FormatPart> parts;
  std::string literal;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    const std::size_t run = j - i;
    const std::size_t width = c == 'Y' ? 4 : (c == 'M' || c == 'D' || c == 'H' || c == 'm' || c == 's') ? 2 : 0;
    if (width != 0) {
      for (std::size_t k = 0; k < run / width; ++k) {
        // Pending text has to go in before the field to keep the order of the format. The clear()
        // afterwards is needed because a moved-from string has no specified content.
        if (!literal.empty()) parts.emplace_back(std::move(literal));
        literal.clear();
        parts.emplace_back(c);
      }
      // Leftover letters stay in `literal`, so they join whatever plain text follows.
      literal.append(run % width, c);
    } else {
      literal.append(format.substr(i, run));
    }
    i = j;
  }
  if (!literal.empty()) parts.emplace_back(std::move(literal));
  return parts;
}

// Appends to `out` without clearing it.
void write_parts(const std::vector<FormatPart>& parts, const WallFields& t, std::string& out) {
  for (const auto& part : parts) {
    if (const auto* text = std::get_if<std::string>(&part)) {
      out += *text;
      continue;
    }
    switch (std::get<char>(part)) {
      case 'Y':
        // The year is written without padding, unlike the other fields.
        out += std::to_string(t.year);
        break;
      case 'M':
        out += pad2(t.month);
        break;
      case 'D':
        out += pad2(t.day);
        break;
      case 'H':
        out += pad2(t.hour);
        break;
      case 'm':
        out += pad2(t.minute);
        break;
      // Only 's' arrives here, since compile_format emits no field letters besides the six.
      default:
        out += pad2(t.second);
        break;
    }
  }
}

// Gives out unique names for one plan. Names are compared without their folder, so two files in
// different folders still cannot get the same one. `suffix` is only a view: the settings text
// behind it must outlive the Claimer.
struct Claimer {
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, unsigned long> next_number;
  std::string_view suffix;

  // Names handed out are never given back, so the numbers already found
  // taken for a candidate stay taken: the search resumes where it stopped.
  std::string claim(std::string candidate) {
    if (taken.insert(candidate).second) return candidate;
    // The number goes before the last dot. With suffix "(c)", three claims of "a.jpg" give
    // "a.jpg", "a(1).jpg" and "a(2).jpg", and the third starts its search at 2.
    const auto dot = candidate.rfind('.');
    const std::string_view whole(candidate);
    const std::string_view stem = dot == std::string::npos ? whole : whole.substr(0, dot);
    const std::string_view ext = dot == std::string::npos ? std::string_view() : whole.substr(dot);
    auto it = next_number.try_emplace(candidate, 1).first;
    // Ends because each n yields a different text, so a free name is reached at some point.
    for (unsigned long n = it->second;; ++n) {
      std::string name(stem);
      name += duplicate_suffix_text(suffix, n);
      name += ext;
      if (taken.insert(name).second) {
        it->second = n + 1;
        return name;
      }
    }
  }

  // A group's stem: the first of `stem`, then the stem with each duplicate
  // number, for which every name `name_of` gives is free; all are claimed.
  template <class NameOf>
  std::string claim_group(const std::string& stem, std::size_t count, NameOf name_of) {
    // Number 0 stands for the stem without a suffix.
    auto with_number = [&](unsigned long n) { return n == 0 ? stem : stem + duplicate_suffix_text(suffix, n); };
    const unsigned long n = claim_numbered_group(
        taken, next_number, count, [&](std::size_t i) { return name_of(i, stem); },
        [&](std::size_t i, unsigned long k) { return name_of(i, with_number(k)); });
    return with_number(n);
  }
};

// The result points into `path` and must be used or copied before that text is moved or destroyed.
std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash so a name can be appended directly; a path without a slash gives an
// empty prefix.
std::string folder_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The order is also the index into kSourceNames in plan_view_renames; change both together.
enum class Source { None, Taken, Created, Modified };

struct Chosen {
  Source source = Source::None;
  WallFields time;
};

// A choice made for this file comes first, then the taken-date preference, then the earliest
// readable time. A choice whose time is absent or unreadable falls through to the later rules
// instead of dropping the file. Source::None comes back only when none of the three times can be
// read.
Chosen choose_time(const FileInfo& file, const TimeChoice* choice, bool prefer_taken) {
  auto read = [](const std::optional<std::string>& text) {
    return text ? read_time_text(*text) : std::optional<WallFields>();
  };
  const auto taken = read(file.times.date_taken);
  if (choice != nullptr && *choice == TimeChoice::Taken && taken) return {Source::Taken, *taken};
  const auto modified = read(file.times.date_modified);
  if (choice != nullptr && *choice == TimeChoice::Modified && modified) return {Source::Modified, *modified};
  if (prefer_taken && taken) return {Source::Taken, *taken};
  // Earliest wins; a tie keeps the source listed first.
  const auto created = read(file.times.date_created);
  Chosen best;
  if (taken) best = {Source::Taken, *taken};
  if (created && (best.source == Source::None || wall_seconds(*created) < wall_seconds(best.time))) {
    best = {Source::Created, *created};
  }
  if (modified && (best.source == Source::None || wall_seconds(*modified) < wall_seconds(best.time))) {
    best = {Source::Modified, *modified};
  }
  return best;
}

}  // namespace

std::unordered_set<std::string> member_paths(const std::vector<FileInfo>& files) {
  std::unordered_set<std::string> out;
  for (const FileInfo& file : files) out.insert(file.companions.begin(), file.companions.end());
  return out;
}

std::optional<WallFields> read_time_text(std::string_view t) {
  // The length test must stay first: it keeps every index used below in range.
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  return rolled_over(two_digits(t, 0) * 100 + two_digits(t, 2), two_digits(t, 5), two_digits(t, 8), two_digits(t, 11),
                     two_digits(t, 14), two_digits(t, 17));
}

std::int64_t wall_seconds(const WallFields& t) {
  return days_from_civil(t.year, t.month, t.day) * kSecondsPerDay + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

// Splits the format on each call; plan_view_renames compiles it once and reuses the parts for the
// whole list.
std::string format_date_name(const WallFields& time, std::string_view format) {
  std::string out;
  write_parts(compile_format(format), time, out);
  return out;
}

std::optional<NameStem> stem_from_name(std::string_view name) {
  auto found = find_name_time(name, /*real_dates_only=*/true);
  if (!found) return std::nullopt;
  return NameStem{stem_text(found->fields), found->groups != 6};
}

std::string duplicate_suffix_text(std::string_view suffix, unsigned long n) {
  if (suffix.empty()) suffix = kDefaultSuffix;
  const std::string number = std::to_string(n);
  // Without a "c" the number has no place of its own: "_dup" gives "_dup" for n = 1 and "_dup(2)"
  // for n = 2.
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

std::vector<ViewRenameEntry> plan_view_renames(std::vector<FileInfo> files, RenameMode mode,
                                               const std::unordered_set<std::string>* selected,
                                               const std::unordered_map<std::string, TimeChoice>& choices,
                                               const ViewPlanSettings& settings) {
  static constexpr std::array<const char*, 4> kSourceNames = {"", "exif", "created", "modified"};
  const auto format = compile_format(settings.date_format);
  Claimer names{{}, {}, settings.duplicate_suffix};
  std::vector<ViewRenameEntry> plan;
  plan.reserve(files.size());
  // Collected before the loop, which moves paths out of `files` as it goes; the set holds its own
  // copies.
  const auto members = member_paths(files);
  for (FileInfo& file : files) {
    if (!members.empty() && members.contains(file.path)) continue;
    if (selected != nullptr && !selected->contains(file.path)) continue;
    std::string candidate;
    Source source = Source::None;
    bool padded = false;
    if (mode == RenameMode::ByFileName) {
      auto found = stem_from_name(file.name);
      // Skipped files leave before any name is claimed, so they use up no duplicate number.
      if (!found) continue;
      candidate = std::move(found->stem);
      padded = found->padded;
    } else {
      auto choice = choices.find(file.path);
      const Chosen chosen =
          choose_time(file, choice == choices.end() ? nullptr : &choice->second, settings.prefer_date_taken);
      source = chosen.source;
      if (source == Source::None) continue;
      write_parts(format, chosen.time, candidate);
    }
    ViewRenameEntry entry;
    if (file.companions.empty()) {
      candidate += '.';
      candidate += file.ext;
      entry.new_name = names.claim(std::move(candidate));
    } else {
      const std::string rest = "." + file.ext;
      // Measured on the main file's old name, so it has to happen before file.name is moved into
      // the entry.
      const std::size_t stem_length = companions::stem_length(file.name);
      // Index 0 is the main file, then its companions.
      auto name_of = [&](std::size_t i, const std::string& stem) {
        return i == 0 ? stem + rest
                      : companions::member_new_name(base_name(file.companions[i - 1]), stem_length, stem, false);
      };
      // The count includes the main file. A number is accepted for the group as a whole, so main
      // and companions end up with the same stem.
      const std::string stem = names.claim_group(candidate, file.companions.size() + 1, name_of);
      entry.new_name = stem + rest;
      entry.companions.reserve(file.companions.size());
      for (std::size_t i = 0; i < file.companions.size(); ++i) {
        ViewCompanionRename member;
        member.old_name = base_name(file.companions[i]);
        member.new_name = name_of(i + 1, stem);
        member.new_path = folder_prefix(file.companions[i]) + member.new_name;
        // Moved last: base_name, name_of and folder_prefix above all still read this path. Each
        // companion stays in its own folder.
        member.old_path = std::move(file.companions[i]);
        entry.companions.push_back(std::move(member));
      }
    }
    // Built before file.path is moved on the next line.
    entry.new_path = folder_prefix(file.path) + entry.new_name;
    entry.old_path = std::move(file.path);
    entry.old_name = std::move(file.name);
    entry.date_taken = std::move(file.times.date_taken);
    entry.date_created = std::move(file.times.date_created);
    entry.date_modified = std::move(file.times.date_modified);
    if (source != Source::None) entry.time_source = kSourceNames[static_cast<std::size_t>(source)];
    entry.is_padded = padded;
    plan.push_back(std::move(entry));
  }
  return plan;
}

std::vector<ArchiveOperation> plan_view_archive(const std::vector<FileInfo>& files, ArchiveMode mode,
                                                const std::unordered_set<std::string>* selected) {
  std::vector<ArchiveOperation> plan;
  const auto members = member_paths(files);
  for (const FileInfo& file : files) {
    if (!members.empty() && members.contains(file.path)) continue;
    if (selected != nullptr && !selected->contains(file.path)) continue;
    // Presence alone decides here, not readability, so the modified time does not stand in for a
    // broken capture time.
    const auto& text = file.times.date_taken ? file.times.date_taken : file.times.date_modified;
    auto time = text ? read_time_text(*text) : std::nullopt;
    if (!time) continue;
    std::string folder = std::to_string(time->year);
    if (mode != ArchiveMode::ByYear) folder += "-" + pad2(time->month);
    // The dated folder sits beside the file: "/a/x.jpg" from March 2024 goes to
    // "/a/2024-03/x.jpg", or "/a/2024/x.jpg" by year.
    const std::string target = folder_prefix(file.path) + folder + "/";
    plan.push_back({file.path, target + file.name, folder});
    // Companions use the main file's target, even if they lie in another folder or carry other
    // times themselves.
    for (const auto& member : file.companions)
      plan.push_back({member, target + std::string(base_name(member)), folder});
  }
  return plan;
}

}  // namespace tidelark::core
