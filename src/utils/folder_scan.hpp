#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "utils/file_info.hpp"

namespace tidelark {

// How a scan reads. Files are read on the calling thread while reads are
// quick (answered from the page cache); once they have taken more than
// `slow_read` a file on average, the rest are shared among up to `workers`
// threads, so that reads waiting on a cold disk, a card or a network share
// overlap.
struct ScanPacing {
  std::size_t workers = 16;
  std::chrono::nanoseconds slow_read = std::chrono::microseconds(250);
};

// What a scan lists and reads. With include_raw_files, RAW photos and heif,
// hif and avif files are listed too. With keep_companions, each main file's
// record names its companions (see utils/companions.hpp); a JPEG or HEIC
// without a capture time takes its RAW twin's.
// With read_sidecar_times, a file that still has no capture time takes the
// one of its export sidecar (utils/export_sidecar.hpp), labelled "sidecar".
struct ScanOptions {
  bool old_3gp_utc = true;
  bool include_raw_files = false;
  bool keep_companions = false;
  bool read_sidecar_times = false;
  ScanPacing pacing{};
};

// The options the settings ask for.
ScanOptions scan_options(const AppConfig& config);

// The media files lying directly in `folder` (links followed, sub-folders not
// entered), each with its time record from the built-in EXIF reader and the
// movie reader, in natural name order. A folder that cannot be listed gives
// an empty list; entries that cannot be read are left out.
std::vector<FileInfo> scan_folder(const std::string& folder, const ScanOptions& options);

}  // namespace tidelark
