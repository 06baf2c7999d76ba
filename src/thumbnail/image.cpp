/*
 * Turns a picture's size into the size it is scaled to, and tests declared sizes against the
 * limits. Both limit checks divide the limit and do not multiply the sides, so huge values cannot
 * overflow.
 */
#include "thumbnail/image.hpp"

#include <algorithm>
#include <cmath>

namespace tidelark::thumbnail {
namespace {

Size scaled(Size source, double factor) {
  // For 1000 x 2 the factor is 0.12: the height, 0.24, rounds to 0 and is raised to 1.
  auto side = [factor](int length) {
    return static_cast<int>(std::max<long long>(1, std::llround(static_cast<double>(length) * factor)));
  };
  return {side(source.width), side(source.height)};
}

double box_factor(Size source) {
  return std::min(static_cast<double>(kBox) / source.width, static_cast<double>(kBox) / source.height);
}

}  // namespace

Size exact_box_size(Size source) {
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  return scaled(source, box_factor(source));
}

Size fit_box_size(Size source) {
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  double factor = box_factor(source);
  return factor >= 1.0 ? source : scaled(source, factor);
}

bool within_pixel_budget(std::uint64_t width, std::uint64_t height) {
  return height == 0 || width <= kPixelBudget / height;
}

bool within_decode_limit(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
  if (width == 0 || height == 0) return true;
  return width <= kDecodeLimit / height / channels;
}

}  // namespace tidelark::thumbnail
