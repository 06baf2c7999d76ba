#include "commands/command_table.hpp"
#include "utils/folder_scan.hpp"
#include "utils/unlisted_files.hpp"

namespace tidelark {

void register_scan_commands(CommandTable& table) {
  // Lists the media files of one folder with their times; the folder's
  // content never makes it fail.
  table.add("scan_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    const std::string folder = args.string("folderPath");
    const AppConfig config = ctx.config.copy();
    auto files = scan_folder(folder, scan_options(config));
    Json result = Json::array();
    result.get_ref<Json::array_t&>().reserve(files.size());
    for (auto& info : files) result.push_back(file_info_json(std::move(info)));
    return result;
  });

  // What the folder holds that scan_files leaves out, by reason, so the
  // window can say why files on disk are not in its list.
  table.add("unlisted_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    const auto unlisted = count_unlisted(args.string("folderPath"), scan_options(ctx.config.copy()));
    return Json{{"photos", unlisted.photos}, {"sidecars", unlisted.sidecars}};
  });
}

}  // namespace tidelark
