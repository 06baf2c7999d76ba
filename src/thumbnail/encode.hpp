#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// Baseline JPEG, quality 85, 8-bit RGB, into an open file, with `comment` (when
// not empty) as a COM segment right after the JFIF header; the encoder's or
// the system's error text on failure.
std::expected<void, std::string> encode_jpeg(const RgbImage& image, FILE* out, std::string_view comment = {});

struct WriteFailure {
  enum class Stage { Create, Encode } stage;
  std::string text;
};

// The error text of a failed write, with the prefix of its stage.
std::string write_failure_text(const WriteFailure& failure);

// Writes `image` as the cache file `target`: into a new temporary file beside
// it, then renamed over it, so a reader only ever finds a complete JPEG. A
// failed write leaves no temporary file. Answers the bytes written.
std::expected<std::uint64_t, WriteFailure> write_thumbnail(const std::filesystem::path& target, const RgbImage& image,
                                                           std::string_view comment = {});

}  // namespace tidelark::thumbnail
