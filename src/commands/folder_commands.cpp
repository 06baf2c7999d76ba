/*
 * Answers the folder panel's questions about user folders, drives and subfolders, and hands paths
 * and addresses to the desktop to open. The lookups are registered as Read and build their JSON
 * from what the platform layer returns; the hand-offs are registered as Sync and share launched to
 * turn a platform result into a command result.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "platform/drives.hpp"
#include "platform/folder_listing.hpp"
#include "platform/launcher.hpp"
#include "platform/user_folders.hpp"

namespace tidelark {
namespace {

// Shared by drives and subfolders, so both reach the caller in the same shape. The entries of
// get_special_folders are built separately and carry no is_dir.
Json dir_entry(const std::string& name, const std::string& path) {
  Json entry = Json::object();
  entry["name"] = name;
  entry["path"] = path;
  entry["is_dir"] = true;
  return entry;
}

CommandResult get_special_folders() {
  Json items = Json::array();
  const std::pair<platform::UserFolder, const char*> wanted[] = {{platform::UserFolder::Desktop, "桌面"},
                                                                 {platform::UserFolder::Pictures, "图片"}};
  // The array fixes the order, desktop before pictures. A folder the platform cannot name is left
  // out, so the answer holds between zero and two items.
  for (const auto& [kind, name] : wanted) {
    if (auto path = platform::user_folder(kind)) {
      Json item = Json::object();
      item["name"] = name;
      item["path"] = *path;
      items.push_back(std::move(item));
    }
  }
  return items;
}

CommandResult list_drives() {
  Json drives = Json::array();
  // A drive has no name apart from its root, so the root fills both fields.
  for (const auto& root : platform::list_drive_roots()) drives.push_back(dir_entry(root, root));
  return drives;
}

// Sorting by name makes the answer independent of the order the platform lists in. "Zoo" comes
// before "apple", because byte 0x5A is less than 0x61.
CommandResult list_directories(std::string_view parent) {
  Json entries = Json::array();
  auto folders = platform::list_subfolders(parent);
  // Byte order of the UTF-8 names: case-sensitive, a prefix first.
  std::ranges::sort(folders, {}, &platform::SubFolder::name);
  for (const auto& folder : folders) entries.push_back(dir_entry(folder.name, folder.path));
  return entries;
}

// A launch has nothing to report on success, hence null; a failure keeps the platform's message.
CommandResult launched(const platform::LaunchResult& result) {
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

}  // namespace

// Folder panel services and desktop hand-off.
void register_folder_commands(CommandTable& table) {
  table.add("get_special_folders", CommandMode::Read,
            [](const Args&, AppContext&) -> CommandResult { return get_special_folders(); });
  table.add("list_drives", CommandMode::Read, [](const Args&, AppContext&) -> CommandResult { return list_drives(); });
  table.add("list_directories", CommandMode::Read,
            [](const Args& args, AppContext&) -> CommandResult { return list_directories(args.string("parentPath")); });
  // Tells an empty folder from one that is gone or cannot be read (both list nothing).
  table.add("folder_readable", CommandMode::Read, [](const Args& args, AppContext&) -> CommandResult {
    return Json(platform::folder_readable(args.string("folderPath")));
  });
  table.add("open_folder", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    return launched(platform::show_folder(args.string("path")));
  });
  table.add("open_folder_and_select", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    return launched(platform::show_item(args.string("path")));
  });
  table.add("open_file", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    return launched(platform::open_path(args.string("path")));
  });
  table.add("open_url", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    return launched(platform::open_uri(args.string("url")));
  });
}

}  // namespace tidelark
