#include "commands/command_table.hpp"

namespace tidelark {

// Commands for folder panel services and desktop hand-off.
void register_folder_commands(CommandTable& /*table*/) {}

}  // namespace tidelark
