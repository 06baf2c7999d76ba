#include "commands/command_table.hpp"

namespace tidelark {

// Commands for scan_files (capture times and folder scan).
void register_scan_commands(CommandTable& /*table*/) {}

}  // namespace tidelark
