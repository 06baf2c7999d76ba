#include "commands/command_table.hpp"

namespace tidelark {

// Commands for thumbnails.
void register_thumbnail_commands(CommandTable& /*table*/) {}

}  // namespace tidelark
