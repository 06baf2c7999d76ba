#include "utils/folder_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file_times.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/media_files.hpp"
#include "utils/text_utf8.hpp"

namespace tidelark {

std::vector<FileInfo> scan_folder(const std::string& folder, bool old_3gp_utc) {
  namespace fs = std::filesystem;
  std::vector<FileInfo> files;
  std::error_code error;
  fs::directory_iterator it(fs::path(folder), error);
  if (error) return files;
  const BuiltinExifReader reader;
  const bool needs_separator = !folder.empty() && folder.back() != '/';
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& entry = it->path();
    const std::string raw_name = entry.filename().native();
    // The extension decides before anything is asked of the file system.
    if (!is_media_file_name(raw_name)) continue;
    auto status = platform::file_status(entry);
    if (!status || !status->regular_file) continue;
    FileInfo info;
    info.name = utf8::lossy(raw_name);
    info.path = folder + (needs_separator ? "/" : "") + info.name;
    info.size = status->size;
    info.ext = std::string(*file_extension(info.name));
    info.times = fill_time_record(entry, reader, old_3gp_utc, status);
    files.push_back(std::move(info));
  }
  // Stable: equal names keep the listing order (index as the tie-break).
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = natural_compare(files[a].name, files[b].name);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<FileInfo> sorted;
  sorted.reserve(files.size());
  for (std::size_t i : order) sorted.push_back(std::move(files[i]));
  return sorted;
}

}  // namespace tidelark
