/*
 * Turns native names into text and back, and checks whether a path given as text could stand for
 * more than one file. The check matters because names with different bytes can end up as the same
 * text.
 */
#include "platform/path_text.hpp"

#include <dirent.h>

#include <string>

namespace tidelark::platform {

// Linux names are plain bytes, usually UTF-8.
std::string path_text(std::string_view native) { return utf8_lossy(native); }

std::string narrow_name(const std::filesystem::path& name) { return name.native(); }

bool names_one_file(std::string_view path) {
  static constexpr std::string_view kShownForBadBytes = "\xEF\xBF\xBD";
  if (path.find(kShownForBadBytes) == std::string_view::npos) return true;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view part = path.substr(start, end - start);
    if (part.find(kShownForBadBytes) != std::string_view::npos) {
      // In "/a/x" the part "x" starts at 3, so "/a/" is listed; a relative path's first part is
      // sought in the current folder.
      const std::string folder = start == 0 ? std::string(".") : std::string(path.substr(0, start));
      if (DIR* dir = ::opendir(folder.c_str()); dir != nullptr) {
        bool other = false;
        while (const dirent* entry = ::readdir(dir)) {
          std::string_view name = entry->d_name;
          // The exact name is no clash; only different bytes with the same text are.
          if (name != part && utf8_lossy(name) == part) {
            other = true;
            break;
          }
        }
        ::closedir(dir);
        if (other) return false;
      }
    }
    start = end + 1;
  }
  return true;
}

}  // namespace tidelark::platform
