/*
 * Counts the photos and sidecars in a folder that its scan leaves out, judging by name and
 * extension alone. Names are gathered and sorted, companions of listed files are marked, and what
 * is neither marked nor listed is counted by kind.
 */
#include "utils/unlisted_files.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark {

Unlisted count_unlisted(const std::string& folder, const ScanOptions& options) {
  std::vector<std::string> names;
  for (const auto& item : platform::list_folder(platform::path_from_text(folder))) {
    if (item.kind == platform::EntryKind::File) names.push_back(platform::narrow_name(item.name));
  }
  // Group members are indexes into this sorted list, so its order must not change afterwards.
  std::sort(names.begin(), names.end(), natural_less);
  const auto listed = [&](std::string_view name) { return is_media_file_name(name, options.include_raw_files); };
  // Stays all false when companions are not kept, so their files are then counted too.
  std::vector<bool> member(names.size(), false);
  if (options.keep_companions) {
    for (const auto& group : companions::find_groups(names, listed)) {
      for (std::size_t m : group.members) member[m] = true;
    }
  }
  Unlisted out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (member[i] || listed(names[i])) continue;
    const auto ext = file_extension(names[i]);
    // A name without an extension belongs to neither count.
    if (!ext) continue;
    if (media_kinds::contains(media_kinds::List::ScanRaw, *ext) ||
        media_kinds::contains(media_kinds::List::ScanHeif, *ext)) {
      ++out.photos;
    } else if (media_kinds::contains(media_kinds::List::Sidecar, *ext)) {
      ++out.sidecars;
    }
  }
  return out;
}

}  // namespace tidelark
