/*
 * Computes rename and archive plans from a file list supplied by the caller and returns them as
 * JSON. The readers turn the arguments into a parameter struct, the command passes its members to
 * the core planner, and the entries are moved into the answer. A rename plan fills settings the
 * caller left out from the stored configuration, whereas an archive plan depends on its arguments
 * alone.
 */
#include "commands/command_table.hpp"
#include "commands/plan_records.hpp"
#include "core/view_planner.hpp"

namespace tidelark {
namespace {

// The planners need no size; it is not read.
FileInfo read_file_info(const Json& value) {
  json::ObjectReader record(value, "FileInfo");
  FileInfo info;
  info.path = record.required("path", json::read_string);
  info.name = record.required("name", json::read_string);
  info.ext = record.required("ext", json::read_string);
  // Dates and camera may be missing and then stay nullopt, unlike path, name and ext, without
  // which the record is refused.
  info.times.date_taken = record.optional("date_taken", json::read_optional_string, std::optional<std::string>());
  info.times.date_taken_source =
      record.optional("date_taken_source", json::read_optional_string, std::optional<std::string>());
  info.times.date_created = record.optional("date_created", json::read_optional_string, std::optional<std::string>());
  info.times.date_modified = record.optional("date_modified", json::read_optional_string, std::optional<std::string>());
  // Here a missing key simply means no companions, so the fallback is an empty list and not an
  // optional.
  info.companions = record.optional("companions", json::read_string_array, std::vector<std::string>());
  info.camera = record.optional("camera", json::read_optional_string, std::optional<std::string>());
  return info;
}

// The files keep the caller's order, and one bad record fails the whole list instead of being
// skipped.
std::vector<FileInfo> read_files(const Json& value) {
  if (!value.is_array()) json::throw_invalid_type(value, "a sequence");
  std::vector<FileInfo> files;
  files.reserve(value.size());
  for (const auto& item : value) files.push_back(read_file_info(item));
  return files;
}

// Tells two cases apart: nullopt when no selection was given, and a set, possibly empty, when one
// was. Duplicate paths collapse into one entry.
std::optional<std::unordered_set<std::string>> read_selection(const json::ObjectReader& record) {
  auto paths =
      record.optional("selected_paths", json::read_optional_string_array, std::optional<std::vector<std::string>>());
  if (!paths) return std::nullopt;
  // The strings are moved into the set; the vector is local and not read again.
  return std::unordered_set<std::string>(std::make_move_iterator(paths->begin()),
                                         std::make_move_iterator(paths->end()));
}

std::unordered_map<std::string, core::TimeChoice> read_choices(const Json& value) {
  // An explicit null gives the same empty map as the fallback for a missing key.
  if (value.is_null()) return {};
  if (!value.is_object()) json::throw_invalid_type(value, "a map");
  std::unordered_map<std::string, core::TimeChoice> choices;
  for (const auto& [path, choice] : value.items()) {
    // The path is the object's key, so each path ends up with one choice. Whatever is not "taken"
    // becomes Modified.
    choices[path] = json::read_variant(choice, {"taken", "modified"}) == "taken" ? core::TimeChoice::Taken
                                                                                 : core::TimeChoice::Modified;
  }
  return choices;
}

// About a century either way: more is no clock error, and the sums stay small.
constexpr std::int64_t kMaxShiftSeconds = std::int64_t{36525} * 86400;

std::vector<core::TimeShift> read_shifts(const Json& value) {
  if (value.is_null()) return {};
  if (!value.is_array()) json::throw_invalid_type(value, "a sequence");
  std::vector<core::TimeShift> shifts;
  // Shifts keep the order they were given in, and two for the same camera are both passed on;
  // nothing is merged here.
  for (const auto& item : value) {
    json::ObjectReader record(item, "TimeShift");
    core::TimeShift shift;
    shift.camera = record.optional("camera", json::read_optional_string, std::optional<std::string>());
    shift.seconds = record.required("seconds", [](const Json& v) {
      // This tests the JSON number's type, not its value, so 60 is accepted while 60.0 is refused.
      if (!v.is_number_integer()) json::throw_invalid_type(v, "an integer");
      const auto seconds = v.get<std::int64_t>();
      // The limit is 36525 * 86400 = 3155760000 seconds, more than 32 bits hold, hence the 64-bit
      // arithmetic. Both ends are allowed: 3155760000 passes and 3155760001 throws. Comparing with
      // each bound avoids negating the value, which would overflow for the smallest 64-bit
      // integer.
      if (seconds < -kMaxShiftSeconds || seconds > kMaxShiftSeconds) {
        throw json::ReadError("a time shift of more than 36525 days");
      }
      return seconds;
    });
    shifts.push_back(std::move(shift));
  }
  return shifts;
}

struct RenamePlanParams {
  std::vector<FileInfo> files;
  core::RenameMode mode = core::RenameMode::ByDateTime;
  std::optional<std::unordered_set<std::string>> selected;
  std::unordered_map<std::string, core::TimeChoice> choices;
  // Settings not given here come from the stored ones.
  std::optional<bool> prefer_date_taken;
  std::optional<std::string> date_format;
  std::optional<std::string> duplicate_suffix;
  // Not optional like its neighbours, because plan_rename has no stored value to fall back on: an
  // empty list means no shifts.
  std::vector<core::TimeShift> time_shifts;
  std::optional<bool> keep_companions;
};

RenamePlanParams read_rename_plan_params(const Json& value) {
  json::ObjectReader record(value, "RenamePlanParams");
  RenamePlanParams params;
  params.files = record.required("files", read_files);
  params.mode = record.required("mode", [](const Json& v) {
    return json::read_variant(v, {"ByDateTime", "ByFileName"}) == "ByDateTime" ? core::RenameMode::ByDateTime
                                                                               : core::RenameMode::ByFileName;
  });
  params.selected = read_selection(record);
  params.choices = record.optional("time_choices", read_choices, std::unordered_map<std::string, core::TimeChoice>());
  // The lambda wraps the value in an optional so that the reader and the fallback have the same
  // type, and a missing key remains recognisable when the settings are merged.
  params.prefer_date_taken = record.optional(
      "prefer_date_taken", [](const Json& v) { return std::optional(json::read_bool(v)); }, std::optional<bool>());
  params.date_format = record.optional(
      "date_format", [](const Json& v) { return std::optional(json::read_string(v)); }, std::optional<std::string>());
  params.duplicate_suffix = record.optional(
      "duplicate_suffix", [](const Json& v) { return std::optional(json::read_string(v)); },
      std::optional<std::string>());
  params.time_shifts = record.optional("time_shifts", read_shifts, std::vector<core::TimeShift>());
  params.keep_companions = record.optional(
      "keep_companions", [](const Json& v) { return std::optional(json::read_bool(v)); }, std::optional<bool>());
  return params;
}

struct ArchivePlanParams {
  std::vector<FileInfo> files;
  core::ArchiveMode mode = core::ArchiveMode::ByYear;
  std::optional<std::unordered_set<std::string>> selected;
  std::vector<core::TimeShift> time_shifts;
};

ArchivePlanParams read_archive_plan_params(const Json& value) {
  json::ObjectReader record(value, "ArchivePlanParams");
  ArchivePlanParams params;
  params.files = record.required("files", read_files);
  // Only the two date modes are offered here; MergeSubfolders, which preview_archive accepts, is
  // not in the list.
  params.mode = record.required("mode", [](const Json& v) {
    return json::read_variant(v, {"ByYear", "ByYearMonth"}) == "ByYear" ? core::ArchiveMode::ByYear
                                                                        : core::ArchiveMode::ByYearMonth;
  });
  params.selected = read_selection(record);
  params.time_shifts = record.optional("time_shifts", read_shifts, std::vector<core::TimeShift>());
  return params;
}

}  // namespace

// The window's plans for callers without a window: the same entries the
// rename and archive views compute from a scanned list.
void register_plan_commands(CommandTable& table) {
  table.add("plan_rename", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto params = args.get("params", read_rename_plan_params);
    // One copy serves all the fallbacks below, so they belong to the same state of the settings.
    const AppConfig stored = ctx.config.copy();
    // The values are matched to the struct by position, so their order matters. value_or looks at
    // presence, not content: an explicit false for prefer_date_taken wins over a stored true.
    core::ViewPlanSettings settings{
        params.prefer_date_taken.value_or(stored.prefer_date_taken), params.date_format.value_or(stored.date_format),
        params.duplicate_suffix.value_or(stored.duplicate_suffix), std::move(params.time_shifts),
        params.keep_companions.value_or(stored.keep_companions)};
    // The file list is given away to the planner and must not be used afterwards. A null pointer
    // stands for no selection; otherwise it points into params, which outlives the call.
    auto plan = core::plan_view_renames(std::move(params.files), params.mode,
                                        params.selected ? &*params.selected : nullptr, params.choices, settings);
    Json out = Json::array();
    // The JSON value has no reserve of its own, so the underlying array is reached by reference.
    // That works only because out was created as an array; on a null value get_ref would throw.
    out.get_ref<Json::array_t&>().reserve(plan.size());
    for (auto& entry : plan) out.push_back(rename_entry_json(std::move(entry)));
    return out;
  });

  table.add("plan_archive", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    auto params = args.get("params", read_archive_plan_params);
    Json out = Json::array();
    // The returned list lives until the loop ends, so its strings can be moved out of each
    // operation, which is visited once. The files are passed without a move, unlike in
    // plan_rename.
    for (auto& op : core::plan_view_archive(params.files, params.mode, params.selected ? &*params.selected : nullptr,
                                            params.time_shifts)) {
      Json entry = Json::object();
      entry["old_path"] = std::move(op.old_path);
      entry["new_path"] = std::move(op.new_path);
      entry["target_folder"] = std::move(op.target_folder);
      out.push_back(std::move(entry));
    }
    return out;
  });
}

}  // namespace tidelark
