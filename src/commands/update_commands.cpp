#include "commands/command_table.hpp"
#include "commands/update_actions.hpp"
#include "commands/update_build.hpp"
#include "platform/path_text.hpp"

namespace tidelark {
namespace {

// A build that does not update itself keeps the three commands, so a caller
// gets a plain answer instead of "unknown command", and nothing is fetched.
void register_refusals(CommandTable& table) {
  auto refuse = [](const Args&, AppContext&) -> CommandResult {
    return std::unexpected(std::string(update_build::kUpdatesFromSystem));
  };
  table.add("check_remote_version", CommandMode::Async, refuse);
  table.add("download_update", CommandMode::Sync, refuse);
  table.add("install_update", CommandMode::Sync, refuse);
}

}  // namespace

// Commands for update check, download and install.
void register_update_commands(CommandTable& table) {
  if (!update_build::kSelfUpdate) {
    register_refusals(table);
    return;
  }
  table.add("check_remote_version", CommandMode::Async, [](const Args& args, AppContext& context) -> CommandResult {
    auto url = args.string("url");
    return updates::check_remote_version(url, context.stop);
  });
  // A download may take minutes: off the command thread, so the settings and
  // file commands keep answering meanwhile.
  table.add("download_update", CommandMode::Background, [](const Args& args, AppContext& context) -> CommandResult {
    auto url = args.string("url");
    return updates::download_update(url, updates::kInstallerLimit, context.stop);
  });
  table.add("install_update", CommandMode::Sync, [](const Args& args, AppContext& context) -> CommandResult {
    return updates::install_update(platform::path_from_text(args.string("path")), context.request_exit);
  });
}

}  // namespace tidelark
