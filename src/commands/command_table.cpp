#include "commands/command_table.hpp"

#include <stdexcept>

namespace tidelark {

void CommandTable::add(std::string name, CommandMode mode, CommandFn run) {
  if (commands_.contains(name)) throw std::logic_error("command registered twice: " + name);
  auto key = name;
  commands_.emplace(std::move(key), CommandSpec{std::move(name), mode, std::move(run)});
}

const CommandSpec* CommandTable::find(std::string_view name) const {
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
  return table;
}

CommandResult run_command(const CommandSpec& spec, const Json& args, AppContext& context) {
  try {
    return spec.run(Args(spec.name, args), context);
  } catch (const ArgError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace tidelark
