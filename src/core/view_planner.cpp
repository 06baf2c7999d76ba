/*
 * Turns a scanned file list into rename or archive plans; it computes names and paths and touches
 * nothing on disk. The rename plan takes a time from the file's name or picks one of its recorded
 * times, formats it, and asks one DuplicateNamer, shared by the whole run and called in list
 * order, for the final name. The archive plan formats the time into a folder name instead. Both
 * skip files without a usable time, and clock shifts move capture times only.
 */
#include "core/view_planner.hpp"

#include <array>
#include <string>
#include <unordered_set>

#include "core/name_patterns.hpp"
#include "core/naming.hpp"
#include "platform/name_rules.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"
#include "utils/date_time.hpp"

namespace tidelark::core {
namespace {

std::string folder_prefix(const std::string& path) { return std::string(platform::folder_prefix(path)); }

// The values index kSourceNames, so both must keep the same order. choose_time never returns
// Sidecar; plan_view_renames sets it afterwards.
enum class Source { None, Taken, Created, Modified, Sidecar };

struct Chosen {
  Source source = Source::None;
  LocalDateTime time;
};

// Tries the user's choice, then prefer_taken, then the earliest time. A step whose time is missing
// or unparsable falls through, so choosing Modified without a readable modified time still lets
// the others decide. The shift is applied before comparing: taken 10:00 with -7200 counts as 08:00
// and beats created 09:00. When the source is None, the time means nothing.
Chosen choose_time(const FileInfo& file, const TimeChoice* choice, bool prefer_taken, std::int64_t shift) {
  auto read = [](const std::optional<std::string>& text) {
    return text ? parse_time_text(*text, OutOfRange::RollOver) : std::nullopt;
  };
  const auto taken = shifted_time(file.times.date_taken, shift);
  if (choice != nullptr && *choice == TimeChoice::Taken && taken) return {Source::Taken, *taken};
  const auto modified = read(file.times.date_modified);
  if (choice != nullptr && *choice == TimeChoice::Modified && modified) return {Source::Modified, *modified};
  if (prefer_taken && taken) return {Source::Taken, *taken};
  // Earliest wins; a tie keeps the source listed first. Rolled-over times
  // exist in the calendar, so their fields order them.
  const auto created = read(file.times.date_created);
  Chosen best;
  if (taken) best = {Source::Taken, *taken};
  if (created && (best.source == Source::None || *created < best.time)) best = {Source::Created, *created};
  if (modified && (best.source == Source::None || *modified < best.time)) best = {Source::Modified, *modified};
  return best;
}

}  // namespace

std::int64_t shift_for(const std::vector<TimeShift>& shifts, const std::optional<std::string>& camera) {
  std::int64_t sum = 0;
  for (const auto& shift : shifts) {
    // A file without a camera meets only shifts that name none. With +3600 for all and -60 for
    // camera A, a file of A gets 3540.
    if (!shift.camera || shift.camera == camera) sum += shift.seconds;
  }
  return sum;
}

std::optional<LocalDateTime> shifted_time(const std::optional<std::string>& text, std::int64_t seconds) {
  if (!text) return std::nullopt;
  auto time = parse_time_text(*text, OutOfRange::RollOver);
  if (!time || seconds == 0) return time;
  // Whole days and the seconds left over, so the fields stay within int.
  constexpr std::int64_t kDay = 86400;
  time->day += static_cast<int>(seconds / kDay);
  // Division truncates toward zero, so both parts carry the shift's sign: -90000 becomes one day
  // and 3600 seconds back. The fields may leave their calendar ranges until rolled_over settles
  // them.
  time->second += static_cast<int>(seconds % kDay);
  return rolled_over(*time);
}

std::unordered_set<std::string> member_paths(const std::vector<FileInfo>& files) {
  std::unordered_set<std::string> out;
  for (const FileInfo& file : files) out.insert(file.companions.begin(), file.companions.end());
  return out;
}

std::optional<NameStem> stem_from_name(std::string_view name) {
  auto found = find_name_time(name, /*real_dates_only=*/true);
  if (!found) return std::nullopt;
  return NameStem{format_stem_text(found->time), found->groups != 6};
}

std::vector<ViewRenameEntry> plan_view_renames(std::vector<FileInfo> files, RenameMode mode,
                                               const std::unordered_set<std::string>* selected,
                                               const std::unordered_map<std::string, TimeChoice>& choices,
                                               const ViewPlanSettings& settings) {
  static constexpr std::array<const char*, 5> kSourceNames = {"", "exif", "created", "modified", "sidecar"};
  const DateFormat format(settings.date_format);
  DuplicateNamer names(settings.duplicate_suffix, settings.keep_companions);
  std::vector<ViewRenameEntry> plan;
  plan.reserve(files.size());
  // Copied before the loop, which moves paths out of the files and would leave later lookups
  // without them.
  const auto members = member_paths(files);
  for (FileInfo& file : files) {
    // Checked before the selection, so a companion selected without its main file is still not
    // planned.
    if (!members.empty() && members.contains(file.path)) continue;
    if (selected != nullptr && !selected->contains(file.path)) continue;
    std::string candidate;
    Source source = Source::None;
    bool padded = false;
    std::int64_t shift = 0;
    if (mode == RenameMode::ByFileName) {
      auto found = stem_from_name(file.name);
      if (!found) continue;
      candidate = std::move(found->stem);
      padded = found->padded;
    } else {
      auto choice = choices.find(file.path);
      const std::int64_t file_shift = shift_for(settings.time_shifts, file.camera);
      const Chosen chosen = choose_time(file, choice == choices.end() ? nullptr : &choice->second,
                                        settings.prefer_date_taken, file_shift);
      source = chosen.source;
      if (source == Source::None) continue;
      if (source == Source::Taken) {
        // Reported only when the capture time gave the name; if created or modified won, the entry
        // keeps 0.
        shift = file_shift;
        if (file.times.date_taken_source == "sidecar") source = Source::Sidecar;
      }
      format.append_to(candidate, chosen.time);
    }
    ViewRenameEntry entry;
    if (file.companions.empty()) {
      candidate += '.';
      candidate += file.ext;
      entry.new_name = names.take(candidate);
    } else {
      const std::string rest = "." + file.ext;
      // Index 0 is the main file, then its companions.
      auto name_of = [&](std::size_t i, const std::string& stem) {
        return i == 0
                   ? stem + rest
                   : companions::member_new_name(platform::base_name(file.companions[i - 1]), file.name, stem, false);
      };
      // The namer gets the group's size and a way to build each member's name, so it can test a
      // stem against all of them. Two companions give a count of 3, indexes 0 to 2.
      const std::string stem = names.take_group_stem(candidate, file.companions.size() + 1, name_of);
      entry.new_name = stem + rest;
      entry.companions.reserve(file.companions.size());
      for (std::size_t i = 0; i < file.companions.size(); ++i) {
        ViewCompanionRename member;
        member.old_name = platform::base_name(file.companions[i]);
        member.new_name = name_of(i + 1, stem);
        member.new_path = folder_prefix(file.companions[i]) + member.new_name;
        // Moved last, because name_of and folder_prefix above still read this path. file.name and
        // file.path likewise stay intact until their last use below.
        member.old_path = std::move(file.companions[i]);
        entry.companions.push_back(std::move(member));
      }
    }
    entry.new_path = folder_prefix(file.path) + entry.new_name;
    entry.old_path = std::move(file.path);
    entry.old_name = std::move(file.name);
    entry.date_taken = std::move(file.times.date_taken);
    entry.date_created = std::move(file.times.date_created);
    entry.date_modified = std::move(file.times.date_modified);
    if (source != Source::None) entry.time_source = kSourceNames[static_cast<std::size_t>(source)];
    entry.is_padded = padded;
    entry.time_shift = shift;
    plan.push_back(std::move(entry));
  }
  return plan;
}

std::vector<ArchiveOperation> plan_view_archive(const std::vector<FileInfo>& files, ArchiveMode mode,
                                                const std::unordered_set<std::string>* selected,
                                                const std::vector<TimeShift>& time_shifts) {
  std::vector<ArchiveOperation> plan;
  // The year as the rename view writes it: "999", "-1", "10000".
  const DateFormat folder_format(mode == ArchiveMode::ByYear ? "YYYY" : "YYYY-MM");
  const auto members = member_paths(files);
  for (const FileInfo& file : files) {
    if (!members.empty() && members.contains(file.path)) continue;
    if (selected != nullptr && !selected->contains(file.path)) continue;
    // The test is whether the text is present, not whether it parses, so an unreadable capture
    // time does not fall back to the modified one as it can in choose_time.
    auto time = file.times.date_taken ? shifted_time(file.times.date_taken, shift_for(time_shifts, file.camera))
                                      : shifted_time(file.times.date_modified, 0);
    if (!time) continue;
    const std::string folder = folder_format.format(*time);
    // The dated folder lies inside the main file's own folder, and companions go there too. By
    // month, /p/a.jpg from May 2023 becomes /p/2023-05/a.jpg.
    const std::string target = folder_prefix(file.path) + folder + platform::kSeparator;
    plan.push_back({file.path, target + file.name, folder});
    for (const auto& member : file.companions)
      plan.push_back({member, target + std::string(platform::base_name(member)), folder});
  }
  return plan;
}

}  // namespace tidelark::core
