#include "platform/user_folders.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/path_text.hpp"

namespace tidelark::platform {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool is_folder(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> user_folder(UserFolder kind) {
  // GLib reads $XDG_CONFIG_HOME/user-dirs.dirs once per process; a desktop
  // folder that is not listed there defaults to ~/Desktop.
  const char* dir =
      g_get_user_special_dir(kind == UserFolder::Desktop ? G_USER_DIRECTORY_DESKTOP : G_USER_DIRECTORY_PICTURES);
  if (dir == nullptr || dir[0] != '/') return std::nullopt;
  // user-dirs.dirs turns a folder off by pointing it at the home folder.
  const char* home = g_get_home_dir();
  if (home != nullptr && without_trailing_slashes(dir) == without_trailing_slashes(home)) return std::nullopt;
  if (!is_folder(dir)) return std::nullopt;
  return path_text(dir);
}

}  // namespace tidelark::platform
