#include "commands/command_table.hpp"
#include "utils/folder_scan.hpp"

namespace tidelark {

void register_scan_commands(CommandTable& table) {
  // Lists the media files of one folder with their times; the folder's
  // content never makes it fail.
  table.add("scan_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    const std::string folder = args.string("folderPath");
    const bool old_3gp_utc = ctx.config.copy().old_3gp_utc;
    auto files = scan_folder(folder, old_3gp_utc);
    Json result = Json::array();
    result.get_ref<Json::array_t&>().reserve(files.size());
    for (auto& info : files) result.push_back(file_info_json(std::move(info)));
    return result;
  });
}

}  // namespace tidelark
