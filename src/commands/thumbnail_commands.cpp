#include "commands/command_table.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/preview.hpp"

namespace tidelark {

// Commands for thumbnails.
void register_thumbnail_commands(CommandTable& table) {
  table.add("get_thumbnail", CommandMode::Async, [](const Args& args, AppContext&) -> CommandResult {
    const std::string file_path = args.string("filePath");
    // The page asks for the version too, to put it into the image's address:
    // a cache file rewritten for another picture then gets a new address.
    const bool with_version = args.optional("withVersion", json::read_bool).value_or(false);
    auto made = thumbnail::make_thumbnail(file_path);
    if (!made) return std::unexpected(made.error());
    if (!with_version) return Json(made->path);
    Json answer = Json::object();
    answer["path"] = made->path;
    answer["version"] = made->version;
    return answer;
  });
  // A screen-sized picture for the in-window preview.
  table.add("get_preview", CommandMode::Async, [](const Args& args, AppContext&) -> CommandResult {
    auto path = thumbnail::get_preview(args.string("filePath"));
    if (!path) return std::unexpected(path.error());
    return Json(*path);
  });
  table.add("get_thumbnail_cache_size", CommandMode::Sync, [](const Args&, AppContext&) -> CommandResult {
    auto text = thumbnail::cache_size_text();
    if (!text) return std::unexpected(text.error());
    return Json(*text);
  });
  table.add("clear_thumbnail_cache", CommandMode::Sync, [](const Args&, AppContext&) -> CommandResult {
    auto cleared = thumbnail::clear_cache();
    if (!cleared) return std::unexpected(cleared.error());
    return Json(nullptr);
  });
}

}  // namespace tidelark
