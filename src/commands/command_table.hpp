#pragma once

#include <map>
#include <string>
#include <string_view>

#include "commands/command.hpp"

namespace tidelark {

class CommandTable {
 public:
  void add(std::string name, CommandMode mode, CommandFn run) {
    add(std::move(name), mode, SettingsUse::None, std::move(run));
  }
  void add(std::string name, CommandMode mode, SettingsUse settings, CommandFn run);
  const CommandSpec* find(std::string_view name) const;
  const std::map<std::string, CommandSpec, std::less<>>& all() const { return commands_; }

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// The table with every command of the program.
CommandTable make_command_table();

// Each module's part of the table.
void register_config_commands(CommandTable& table);
void register_app_commands(CommandTable& table);
void register_scan_commands(CommandTable& table);
void register_folder_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_batch_commands(CommandTable& table);
void register_thumbnail_commands(CommandTable& table);
void register_update_commands(CommandTable& table);
void register_plan_commands(CommandTable& table);

// Runs one command to its end on the calling thread: argument faults and
// unexpected exceptions become the error text.
CommandResult run_command(const CommandSpec& spec, const Json& args, AppContext& context,
                          const DuplicateFields* duplicates = nullptr);

// The text for a name that is not in the table.
std::string unknown_command_text(std::string_view name);

}  // namespace tidelark
