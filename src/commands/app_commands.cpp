/*
 * Registers two quick commands that answer with the version and the build time as JSON strings,
 * touching neither arguments nor settings.
 */
#include "commands/app_info.hpp"
#include "commands/command_table.hpp"

namespace tidelark {

void register_app_commands(CommandTable& table) {
  table.add("get_app_version", CommandMode::Read,
            [](const Args&, AppContext&) -> CommandResult { return Json(std::string(app_info::kVersion)); });
  table.add("get_build_time", CommandMode::Read,
            [](const Args&, AppContext&) -> CommandResult { return Json(std::string(app_info::kBuildTime)); });
}

}  // namespace tidelark
