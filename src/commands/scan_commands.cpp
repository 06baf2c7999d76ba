#include "commands/command_table.hpp"
#include "utils/folder_scan.hpp"
#include "utils/unlisted_files.hpp"

namespace tidelark {
namespace {

Json text_or_null(std::optional<std::string>&& text) { return text ? Json(std::move(*text)) : Json(); }

// The list in a form the page reads with few objects: one array per key over
// all files (path, name, size, date_taken, date_taken_source, date_created,
// date_modified, camera), and the companions only of the files that have
// some, as [index, paths]; ext is the text after the name's last ".", as in
// the full form. A large folder's full answer is twice the text, most
// of it keys, and an object per file.
Json compact_list(std::vector<FileInfo>&& files) {
  const auto column = [&files] {
    Json values = Json::array();
    values.get_ref<Json::array_t&>().reserve(files.size());
    return values;
  };
  Json paths = column(), names = column(), sizes = column(), taken = column(), sources = column(), created = column(),
       modified = column(), cameras = column();
  Json companions = Json::array();
  for (std::size_t i = 0; i < files.size(); i++) {
    auto& info = files[i];
    paths.push_back(std::move(info.path));
    names.push_back(std::move(info.name));
    sizes.push_back(info.size);
    taken.push_back(text_or_null(std::move(info.times.date_taken)));
    sources.push_back(text_or_null(std::move(info.times.date_taken_source)));
    created.push_back(text_or_null(std::move(info.times.date_created)));
    modified.push_back(text_or_null(std::move(info.times.date_modified)));
    cameras.push_back(text_or_null(std::move(info.camera)));
    if (!info.companions.empty()) companions.push_back(Json::array({i, std::move(info.companions)}));
  }
  Json out = Json::object();
  out["path"] = std::move(paths);
  out["name"] = std::move(names);
  out["size"] = std::move(sizes);
  out["date_taken"] = std::move(taken);
  out["date_taken_source"] = std::move(sources);
  out["date_created"] = std::move(created);
  out["date_modified"] = std::move(modified);
  out["camera"] = std::move(cameras);
  out["companions"] = std::move(companions);
  return out;
}

}  // namespace

void register_scan_commands(CommandTable& table) {
  // Lists the media files of one folder with their times; the folder's
  // content never makes it fail. "compact": true asks for the form above.
  table.add("scan_files", CommandMode::Sync, [](const Args& args, AppContext& ctx) -> CommandResult {
    const std::string folder = args.string("folderPath");
    const bool compact = args.optional("compact", json::read_bool).value_or(false);
    const AppConfig config = ctx.config.copy();
    auto files = scan_folder(folder, scan_options(config));
    if (compact) return compact_list(std::move(files));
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
