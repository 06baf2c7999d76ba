#pragma once

#include <string>
#include <vector>

#include "utils/file_info.hpp"

namespace tidelark {

// The media files lying directly in `folder` (links followed, sub-folders not
// entered), each with its time record from the built-in EXIF reader and the
// movie reader, in natural name order. A folder that cannot be listed gives
// an empty list; entries that cannot be read are left out. With
// include_raw_files, RAW photos and heif, hif and avif files are listed too.
std::vector<FileInfo> scan_folder(const std::string& folder, bool old_3gp_utc, bool include_raw_files = false);

}  // namespace tidelark
