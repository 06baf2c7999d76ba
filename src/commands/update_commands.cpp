#include "commands/command_table.hpp"

namespace tidelark {

// Commands for update check, download and install.
void register_update_commands(CommandTable& /*table*/) {}

}  // namespace tidelark
