#pragma once

#include <filesystem>
#include <vector>

#include "thumbnail/image.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark::thumbnail {

// The EXIF orientation among `fields`: the first Orientation field (0x0112)
// of the TIFF tag space stored as SHORT gives its first value (1 when it has
// none); no such field gives 1.
int orientation_from_fields(const std::vector<exif::Field>& fields);

// The orientation of `file` through our EXIF reader; 1 when it has none.
int read_orientation(const std::filesystem::path& file);

// Turns a picture stored with EXIF orientation `orientation` upright; values
// outside 2..8 leave it as it is.
RgbImage apply_orientation(const RgbImage& image, int orientation);

}  // namespace tidelark::thumbnail
