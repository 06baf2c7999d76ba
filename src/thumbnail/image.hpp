#pragma once

// Plain 8-bit RGB pictures and the size rules of thumbnails.

#include <cstdint>
#include <vector>

namespace tidelark::thumbnail {

// Thumbnails fit a square of this many pixels.
inline constexpr int kBox = 120;

// Largest pixel buffer a decoder may allocate for one image.
inline constexpr std::uint64_t kDecodeLimit = 512ull * 1024 * 1024;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Rows top down, three bytes (R, G, B) per pixel, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
  std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
  const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Maps a decoded picture's size to the size it is scaled to.
using SizeRule = Size (*)(Size);

// Scales by min(120 / w, 120 / h), rounded, at least 1: small pictures grow
// until they touch the box.
Size exact_box_size(Size source);

// The same factor, but never above 1: for pictures that already are thumbnails.
Size fit_box_size(Size source);

// Most pixels a decoder that cannot decode at a reduced size works through
// for one picture (about a second): a bomb of a few megabytes declaring
// 30000 x 30000 pixels is refused, and an embedded preview stands in where
// the file has one.
inline constexpr std::uint64_t kPixelBudget = 100'000'000;

// True when a width x height x channels buffer stays within kDecodeLimit.
bool within_decode_limit(std::uint64_t width, std::uint64_t height, std::uint64_t channels);

// True when a width x height picture stays within kPixelBudget.
bool within_pixel_budget(std::uint64_t width, std::uint64_t height);

}  // namespace tidelark::thumbnail
