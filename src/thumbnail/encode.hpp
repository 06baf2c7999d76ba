#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

inline constexpr int kJpegQuality = 85;
// The most a COM segment can carry.
inline constexpr std::size_t kMaxJpegComment = 65533;

// Baseline JPEG at kJpegQuality, 8-bit RGB, with `comment` (when not empty)
// as a COM segment right after the JFIF header; the encoder's error text on
// failure.
std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, std::string_view comment = {});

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
