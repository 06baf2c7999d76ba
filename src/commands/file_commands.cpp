#include "commands/command_table.hpp"

namespace tidelark {

// Commands for rename, archive, move and delete.
void register_file_commands(CommandTable& /*table*/) {}

}  // namespace tidelark
