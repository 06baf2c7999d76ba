/*
 * Converts native names to UTF-8 text and tells whether such text still points to one file.
 * Unpaired surrogates all become U+FFFD, so different names can end up with the same text.
 */
#include "platform/path_text.hpp"

#include <filesystem>

#include "platform/folder_listing.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {

// Names reach the program as UTF-8 already (narrow_name); an unpaired
// surrogate became U+FFFD on the way.
std::string path_text(std::string_view native) { return utf8_lossy(native); }

std::string narrow_name(const std::filesystem::path& name) { return windows::narrow(name.native()); }

bool names_one_file(std::string_view path) {
  static constexpr std::string_view kShownForBadBytes = "\xEF\xBF\xBD";
  // Without U+FFFD in the path nothing was lost, and no folder has to be listed.
  if (path.find(kShownForBadBytes) == std::string_view::npos) return true;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.find(kShownForBadBytes) != std::string_view::npos) {
      std::filesystem::path folder = L".";
      // The folder is everything before this part, its separator included; a first part is looked
      // up in the current folder.
      if (start > 0) folder = windows::widen(path.substr(0, start));
      for (const auto& item : list_folder(folder)) {
        const std::wstring& name = item.name.native();
        const std::string text = windows::narrow(name);
        // A file whose real name holds U+FFFD survives the trip to UTF-8 and back; one with an
        // unpaired surrogate comes back different, so the text does not name it exactly.
        if (text == part && windows::widen(text) != name) return false;
      }
    }
    start = end + 1;
  }
  return true;
}

}  // namespace tidelark::platform
