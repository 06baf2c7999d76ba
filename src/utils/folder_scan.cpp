#include "utils/folder_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/path_text.hpp"
#include "utils/media_files.hpp"
#include "utils/time_record.hpp"

namespace tidelark {

std::vector<FileInfo> scan_folder(const std::string& folder, bool old_3gp_utc, bool include_raw_files) {
  namespace fs = std::filesystem;
  std::vector<FileInfo> files;
  std::error_code error;
  fs::directory_iterator it(fs::path(folder), error);
  if (error) return files;
  const bool needs_separator = !folder.empty() && folder.back() != '/';
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& entry = it->path();
    const std::string raw_name = entry.filename().native();
    // The extension decides before anything is asked of the file system.
    if (!is_media_file_name(raw_name, include_raw_files)) continue;
    // The listing's own file type answers for plain files; links are followed.
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;
    auto reading = read_with_builtin_readers(entry, old_3gp_utc);
    if (!reading.status || !reading.status->regular_file) continue;
    FileInfo info;
    info.name = platform::path_text(raw_name);
    info.path = folder + (needs_separator ? "/" : "") + info.name;
    info.size = reading.status->size;
    info.ext = std::string(*file_extension(info.name));
    info.times = std::move(reading.times);
    files.push_back(std::move(info));
  }
  // Stable: equal names keep the listing order (index as the tie-break).
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = natural_compare(files[a].name, files[b].name);
    return c != 0 ? c < 0 : a < b;
  });
  // Applied in place, cycle by cycle: no second copy of the records.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    FileInfo held = std::move(files[i]);
    std::size_t at = i;
    while (order[at] != i) {
      files[at] = std::move(files[order[at]]);
      std::size_t next = order[at];
      order[at] = at;
      at = next;
    }
    files[at] = std::move(held);
    order[at] = at;
  }
  return files;
}

}  // namespace tidelark
