/*
 * Registers the commands that rename, archive, move and delete files. Each command turns its JSON
 * arguments into core types, hands them to core functions and turns the outcome back into JSON, a
 * failure being passed on as its error text. The two previews answer with lists of operations, and
 * the matching execute commands take such lists back from the caller, because no plan is kept here
 * in between. The writers and readers therefore have to agree on their key names.
 */
#include "commands/command_table.hpp"
#include "core/archiver.hpp"
#include "core/file_mover.hpp"
#include "core/renamer.hpp"

namespace tidelark {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <class Read>
auto read_array(const Json& value, Read read) {
  if (!value.is_array()) json::throw_invalid_type(value, "a sequence");
  // The element type is whatever read returns; decltype does not run the call, so read is never
  // applied to the array as a whole. Items keep their order, which conflicts_json relies on when
  // it looks up an operation by index.
  std::vector<decltype(read(value))> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(read(item));
  return out;
}

// Only the paths are acted on; the names are required and the times are
// checked for type, as in the record the planner writes.
core::RenameMove read_rename_operation(const Json& value) {
  json::ObjectReader record(value, "RenameOperation");
  // Braced initialisation runs left to right, so old_path is read, and can fail, before new_path.
  core::RenameMove move{record.required("old_path", json::read_path), record.required("new_path", json::read_path),
                        std::nullopt};
  record.required("old_name", json::read_string);
  move.new_name = record.required("new_name", json::read_string);
  for (auto key : {"date_taken", "date_taken_source", "date_created", "date_modified", "time_source"}) {
    record.optional(key, json::read_optional_string, std::optional<std::string>());
  }
  return move;
}

core::RenameParams read_rename_params(const Json& value) {
  json::ObjectReader record(value, "RenameParams");
  core::RenameParams params;
  params.folder_path = record.required("folder_path", json::read_path);
  auto mode =
      record.required("mode", [](const Json& v) { return json::read_variant(v, {"ByDateTime", "ByFileName"}); });
  // Whatever is not ByDateTime ends up as ByFileName, so a third name added to the list above
  // would need its own case here.
  params.mode = mode == "ByDateTime" ? core::RenameMode::ByDateTime : core::RenameMode::ByFileName;
  params.recursive = record.required("recursive", json::read_bool);
  // The fallback is nullopt rather than an empty vector, so a missing selection stays distinct
  // from one that selects nothing.
  params.selected_paths =
      record.optional("selected_paths", json::read_optional_string_array, std::optional<std::vector<std::string>>());
  return params;
}

// Uses the keys that read_rename_operation reads, so an entry of the preview can be sent back as
// it is. The nested times are flattened into the record, and a missing one is written as null
// instead of being left out.
Json to_json(const core::RenameOperation& op) {
  Json out = Json::object();
  out["old_path"] = op.old_path;
  out["new_path"] = op.new_path;
  out["old_name"] = op.old_name;
  out["new_name"] = op.new_name;
  out["date_taken"] = optional_text(op.times.date_taken);
  out["date_taken_source"] = optional_text(op.times.date_taken_source);
  out["date_created"] = optional_text(op.times.date_created);
  out["date_modified"] = optional_text(op.times.date_modified);
  out["time_source"] = optional_text(op.time_source);
  return out;
}

// The mode has no default, so a value of this type should be built with both members given, as
// read_archive_params does.
struct ArchiveParams {
  std::string folder_path;
  core::ArchiveMode mode;
};

ArchiveParams read_archive_params(const Json& value) {
  json::ObjectReader record(value, "ArchiveParams");
  std::string folder = record.required("folder_path", json::read_path);
  auto mode = record.required(
      "mode", [](const Json& v) { return json::read_variant(v, {"ByYear", "ByYearMonth", "MergeSubfolders"}); });
  // The names are tested in turn and the last arm takes the rest, so a further mode needs an arm
  // before MergeSubfolders.
  return {folder, mode == "ByYear"        ? core::ArchiveMode::ByYear
                  : mode == "ByYearMonth" ? core::ArchiveMode::ByYearMonth
                                          : core::ArchiveMode::MergeSubfolders};
}

core::ArchiveOperation read_archive_operation(const Json& value) {
  json::ObjectReader record(value, "ArchiveOperation");
  // The members are filled by position and all three are paths, so swapping two of them would
  // still compile.
  return {record.required("old_path", json::read_path), record.required("new_path", json::read_path),
          record.required("target_folder", json::read_path)};
}

core::CompanionRule companion_rule(AppContext& ctx) {
  // Both flags come from one copy of the settings, so a change made meanwhile cannot mix an old
  // flag with a new one.
  const AppConfig config = ctx.config.copy();
  return {config.keep_companions, config.include_raw_files};
}

// The conflicts as preflight_batch answers them, each with the operation it
// concerns as given.
template <class Operation>
Json conflicts_json(const core::Preflight& checked, const std::vector<Operation>& operations) {
  Json list = Json::array();
  for (const auto& p : checked.problems) {
    // The index is used unchecked, so operations must be the very list that was checked: index 2
    // picks the third operation sent by the caller.
    const auto& op = operations[p.index];
    list.push_back(Json{{"index", p.index},
                        {"old_path", op.old_path},
                        {"new_path", op.new_path},
                        {"kind", core::conflict_kind_name(p.kind)},
                        {"other", p.other.empty() ? Json(nullptr) : Json(p.other)},
                        {"text", p.text}});
  }
  // Without problems this is an object with an empty list, not an error or null.
  return Json{{"conflicts", std::move(list)}};
}

// Success carries no value and is answered with JSON null; a failure passes on its message.
CommandResult done_or_error(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

}  // namespace

// Commands for rename, archive, move and delete.
void register_file_commands(CommandTable& table) {
  table.add("preview_rename", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto params = args.get("params", read_rename_params);
    Json out = Json::array();
    // The preview gets the whole settings copy and the stop signal, where the other commands that
    // use settings take only the companion rule.
    for (const auto& op : core::preview_rename(params, ctx.config.copy(), ctx.stop)) out.push_back(to_json(op));
    return out;
  });

  table.add("execute_rename", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    // The complete list is read before any operation runs, so a malformed last item ends the
    // command before the first file is renamed.
    auto moves = args.get("operations", [](const Json& v) { return read_array(v, read_rename_operation); });
    return done_or_error(core::execute_renames(moves, companion_rule(ctx)));
  });

  table.add("preview_archive", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto params = args.get("params", read_archive_params);
    Json out = Json::array();
    for (const auto& op : core::plan_archive(params.folder_path, params.mode, companion_rule(ctx))) {
      // Each inner pair starts with a string, which is what makes the JSON library build an object
      // here rather than an array of arrays.
      out.push_back(Json{{"old_path", op.old_path}, {"new_path", op.new_path}, {"target_folder", op.target_folder}});
    }
    return out;
  });

  table.add("execute_archive", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto ops = args.get("operations", [](const Json& v) { return read_array(v, read_archive_operation); });
    // The companion rule is read again at this point, so settings changed since the preview apply
    // to the execution.
    return done_or_error(core::execute_archive(ops, companion_rule(ctx)));
  });

  // The check a rename or archive batch runs first, without running it: the
  // same operations as execute_rename or execute_archive.
  table.add("preflight_batch", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    // The kind has to be known first, since it decides which reader the operations go through.
    auto kind = args.get("kind", [](const Json& v) { return json::read_variant(v, {"rename", "archive"}); });
    if (kind == "rename") {
      auto moves = args.get("operations", [](const Json& v) { return read_array(v, read_rename_operation); });
      return conflicts_json(core::preflight_renames(moves), moves);
    }
    auto ops = args.get("operations", [](const Json& v) { return read_array(v, read_archive_operation); });
    return conflicts_json(core::preflight_archive(ops), ops);
  });

  table.add("move_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto paths = args.strings("paths");
    auto target = args.string("targetFolder");
    auto moved = core::move_files(paths, target, companion_rule(ctx));
    if (!moved) return std::unexpected(moved.error());
    return Json(*moved);
  });

  table.add("delete_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    auto paths = args.strings("paths");
    auto count = core::delete_files(paths, companion_rule(ctx));
    if (!count) return std::unexpected(count.error());
    return Json(*count);
  });
}

}  // namespace tidelark
