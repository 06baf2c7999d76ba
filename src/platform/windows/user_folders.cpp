/*
 * Finds the user's desktop or pictures folder as UTF-8 text, or nothing when it isn't there.
 */
#include "platform/user_folders.hpp"

#include "platform/windows/known_folders.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::platform {

std::optional<std::string> user_folder(UserFolder kind) {
  auto folder = windows::known_folder(kind == UserFolder::Desktop ? FOLDERID_Desktop : FOLDERID_Pictures);
  if (!folder) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(windows::system_path(*folder).c_str());
  // The invalid value has all bits set, the directory bit too, so it needs its own test.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return windows::narrow(folder->native());
}

}  // namespace tidelark::platform
