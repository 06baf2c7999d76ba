#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "thumbnail/decode.hpp"

namespace tidelark::thumbnail {

// A RAW photo's picture from the largest JPEG preview it carries, scaled
// with `rule` and turned upright by the RAW's own EXIF orientation; the
// sensor data is never decoded. Nothing when the file has no preview.
std::optional<Decoded> raw_preview_image(const std::filesystem::path& file, SizeRule rule);

// The thumbnail step for RAW photos: writes the preview's thumbnail to
// `cache` with the source's `identity` and answers its path; the empty text
// when there is no preview; the decoder step's error texts otherwise.
std::expected<std::string, std::string> raw_thumbnail(const std::string& source, const std::filesystem::path& cache,
                                                      const std::string& identity);

}  // namespace tidelark::thumbnail
