/*
 * Registers the commands that read and change the shared settings. Each change to a folder list
 * takes a copy of the settings, edits it and saves the whole, which loses no update because the
 * writing commands run one at a time on the command thread. Their mode and settings use must
 * therefore stay as they are: the dispatcher orders get_config after earlier writes by them.
 */
#include <algorithm>

#include "commands/command_table.hpp"

namespace tidelark {
namespace {

// Null is the answer to a successful save; otherwise the error text of the save is passed on.
CommandResult saved(ConfigManager& manager, const AppConfig& config) {
  auto result = manager.save(config);
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

}  // namespace

void register_config_commands(CommandTable& table) {
  table.add("get_config", CommandMode::Read, SettingsUse::Reads,
            [](const Args&, AppContext& ctx) -> CommandResult { return to_json(ctx.config.copy()); });

  // Read, change and save: one at a time, in arrival order, on the command thread.
  table.add("set_config", CommandMode::Sync, SettingsUse::Writes,
            [](const Args& args, AppContext& ctx) -> CommandResult {
              // The parsed value keeps just the last of two equal fields, so the repeated names
              // are handed to the reader separately.
              auto duplicated = args.duplicated_fields("config");
              AppConfig config =
                  args.get("config", [&](const Json& value) { return app_config_from_json(value, duplicated); });
              return saved(ctx.config, config);
            });

  table.add("add_recent_folder", CommandMode::Sync, SettingsUse::Writes,
            [](const Args& args, AppContext& ctx) -> CommandResult {
              auto folder = args.string("folderPath");
              AppConfig config = ctx.config.copy();
              config.last_folder = folder;
              // Removed before it is put in front, so a folder is listed once: A, B, C with C
              // added becomes C, A, B. A sixth entry drops off the end.
              std::erase(config.recent_folders, folder);
              config.recent_folders.insert(config.recent_folders.begin(), folder);
              if (config.recent_folders.size() > 5) config.recent_folders.resize(5);
              return saved(ctx.config, config);
            });

  table.add("add_favorite_folder", CommandMode::Sync, SettingsUse::Writes,
            [](const Args& args, AppContext& ctx) -> CommandResult {
              auto folder = args.string("folderPath");
              AppConfig config = ctx.config.copy();
              // Compared as exact text; a folder already listed keeps its place.
              if (std::ranges::find(config.favorite_folders, folder) == config.favorite_folders.end()) {
                config.favorite_folders.push_back(folder);
              }
              return saved(ctx.config, config);
            });

  table.add("remove_favorite_folder", CommandMode::Sync, SettingsUse::Writes,
            [](const Args& args, AppContext& ctx) -> CommandResult {
              auto folder = args.string("folderPath");
              AppConfig config = ctx.config.copy();
              // A folder that is not listed changes nothing, and the save still runs.
              std::erase(config.favorite_folders, folder);
              return saved(ctx.config, config);
            });
}

}  // namespace tidelark
