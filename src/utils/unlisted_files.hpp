#pragma once

// What a folder holds that its scan does not list, so the window can say so.

#include <cstddef>
#include <string>

#include "utils/folder_scan.hpp"

namespace tidelark {

struct Unlisted {
  // RAW, heif, hif and avif photos that are no companion of a listed file:
  // listed only with include_raw_files.
  std::size_t photos = 0;
  // Sidecars (xmp, aae, thm) that go with no listed file.
  std::size_t sidecars = 0;
};

// Counts from the names alone: nothing is opened. A folder that cannot be
// listed counts nothing.
Unlisted count_unlisted(const std::string& folder, const ScanOptions& options);

}  // namespace tidelark
