/*
 * Builds the table of commands by name and runs single entries of it. The register functions fill
 * the table once, and a name used by two modules stops the building with an exception. A call's
 * text goes through read_call_args first, and run_command then hands the parsed object and its
 * duplicates to the command.
 */
#include "commands/command_table.hpp"

#include <stdexcept>

namespace tidelark {

void CommandTable::add(std::string name, CommandMode mode, SettingsUse settings, CommandFn run) {
  if (commands_.contains(name)) throw std::logic_error("command registered twice: " + name);
  // The key needs its own copy, since name is moved into the spec.
  auto key = name;
  commands_.emplace(std::move(key), CommandSpec{std::move(name), mode, std::move(run), settings});
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  // The pointer returned stays valid as long as the table and its entry, because map nodes do not
  // move; queued calls rely on that.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

CommandTable make_command_table() {
  CommandTable table;
  register_config_commands(table);
  register_app_commands(table);
  register_scan_commands(table);
  register_folder_commands(table);
  register_file_commands(table);
  register_batch_commands(table);
  register_thumbnail_commands(table);
  register_update_commands(table);
  register_plan_commands(table);
  return table;
}

CommandResult run_command(const CommandSpec& spec, const Json& args, AppContext& context,
                          const DuplicateFields* duplicates) {
  // An exception that escaped on a dispatcher thread would end the process, so it becomes the
  // answer.
  try {
    return spec.run(Args(spec.name, args, duplicates), context);
  } catch (const ArgError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<CallArgs, json::ParseFault> read_call_args(std::string_view text) {
  CallArgs args;
  // Only objects directly at a top-level key keep their duplicated fields.
  auto note = [&](std::size_t depth, std::optional<std::string_view> top_key, const std::string& key) {
    // In {"config": {"theme": 1, "theme": 2}} the second theme is at depth 2 under config and is
    // noted; deeper repeats are not.
    if (depth == 2 && top_key) {
      auto it = args.duplicates.find(*top_key);
      if (it == args.duplicates.end())
        it = args.duplicates.emplace(std::string(*top_key), std::vector<std::string>()).first;
      it->second.push_back(key);
    }
  };
  auto parsed = json::parse_bounded(text, note);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  args.object = std::move(*parsed);
  return args;
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace tidelark
