#include "platform/trash.hpp"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.hpp"
#include "platform/trash_info.hpp"
#include "platform/whole_file.hpp"

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;

// The mount point above `folder`: the highest parent on the same device.
fs::path top_of(const fs::path& folder) {
  fs::path at = folder;
  struct stat st{};
  if (::stat(at.c_str(), &st) != 0) return {};
  // For /mnt/disk/a with /mnt on another device, the walk moves up to /mnt/disk and stops there.
  // At "/" no relative part is left, which ends the loop.
  while (at.has_relative_path()) {
    fs::path up = at.parent_path();
    struct stat parent{};
    if (::stat(up.c_str(), &parent) != 0 || parent.st_dev != st.st_dev) break;
    at = up;
  }
  return at;
}

// `top` is where relative Path= values start (empty for the home trash).
void index_trash(const fs::path& trash, const fs::path& top,
                 std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile>& out) {
  const fs::path files = trash / "files";
  DIR* dir = ::opendir(files.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::lstat((files / name).c_str(), &st) != 0) continue;
    fs::path info = trash / "info" / (name + ".trashinfo");
    // An info file is a few lines; anything larger is not one of ours.
    auto text = read_whole_file(info, std::uint64_t{64} * 1024);
    if (!text) continue;
    auto original = trash_info_path(*text);
    if (!original) continue;
    fs::path where = fs::path(*original).is_absolute() || top.empty() ? fs::path(*original) : top / *original;
    out[{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}] =
        TrashedFile{files / name, info, where};
  }
  ::closedir(dir);
}

fs::path home_trash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of the home folder.
  if (data != nullptr && data[0] == '/') return fs::path(data) / "Trash";
  auto home = home_dir();
  if (home.empty()) return {};
  return home / ".local/share/Trash";
}

}  // namespace

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  // g_file_trash never falls back to deleting: without a usable trash folder
  // it fails with G_IO_ERROR_NOT_SUPPORTED and leaves the file alone.
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return {};
  // The text is copied into the string before g_error_free releases it.
  std::string message = error != nullptr ? error->message : "Unable to move the file to the trash";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(message);
}

std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile> trash_items(const fs::path& folder) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile> out;
  if (auto home = home_trash(); !home.empty()) index_trash(home, {}, out);
  fs::path top = top_of(folder);
  if (!top.empty()) {
    std::string uid = std::to_string(::getuid());
    // For user 1000 on /mnt/disk these are /mnt/disk/.Trash/1000 and /mnt/disk/.Trash-1000. A
    // folder that does not exist adds nothing, because opendir fails.
    index_trash(top / ".Trash" / uid, top, out);
    index_trash(top / (".Trash-" + uid), top, out);
  }
  return out;
}

}  // namespace tidelark::platform
