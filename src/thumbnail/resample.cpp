/*
 * Scales pictures by exact area averaging in whole numbers. The constructor works out once which
 * source columns feed each target column and with what weight. Each pushed row is first summed
 * horizontally into a scratch row, then added to every target row it overlaps, and finish divides
 * the totals by the source area. Rows must come top down, since the position is just a counter
 * that pushing and skipping advance.
 */
#include "thumbnail/resample.hpp"

#include <algorithm>

namespace tidelark::thumbnail {

// Positions are counted in units of 1/target of a source pixel along x (and
// 1/target along y), so every overlap is a whole number and the sums are exact.
AreaResampler::AreaResampler(Size source, Size target)
    : source_(source),
      target_(target),
      row_sum_(static_cast<std::size_t>(target.width) * 3),
      sum_(static_cast<std::size_t>(target.width) * target.height * 3) {
  // For 3 source columns and 2 target columns, target 0 spans [0, 3) and takes source 0 with
  // weight 2 and source 1 with weight 1; target 1 takes source 1 with 1 and source 2 with 2. The
  // weights of a target column add up to the source width.
  const std::uint64_t sw = source.width, dw = target.width;
  first_.reserve(target.width + 1);
  for (std::uint64_t x = 0; x < dw; ++x) {
    first_.push_back(static_cast<int>(taps_.size()));
    const std::uint64_t begin = x * sw, end = (x + 1) * sw;
    for (std::uint64_t i = begin / dw; i * dw < end && i < sw; ++i) {
      std::uint64_t overlap = std::min(end, (i + 1) * dw) - std::max(begin, i * dw);
      if (overlap > 0) taps_.push_back({static_cast<int>(i), static_cast<std::uint32_t>(overlap)});
    }
  }
  // A closing entry, so that first_[x + 1] is also valid for the last column.
  first_.push_back(static_cast<int>(taps_.size()));
}

void AreaResampler::push_row(const std::uint8_t* row, int bytes_per_pixel) {
  push_span(row, bytes_per_pixel, 0, source_.width);
}

void AreaResampler::skip_rows(int count) {
  // Added in 64 bits and capped at the height, so a huge count cannot overflow the row counter.
  next_row_ = static_cast<int>(std::min<std::int64_t>(source_.height, std::int64_t{next_row_} + std::max(count, 0)));
}

void AreaResampler::push_span(const std::uint8_t* pixels, int bytes_per_pixel, int left, int count) {
  if (next_row_ >= source_.height) return;
  const int y = next_row_++;
  const std::int64_t begin = std::max<std::int64_t>(left, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{left} + std::max(count, 0), source_.width);
  if (begin >= end) return;
  // Source column i reaches target columns [i * dw / sw, ceil((i + 1) * dw / sw)).
  const std::uint64_t sw = source_.width, dw = target_.width;
  // With 3 source and 2 target columns, a span of just column 1 gives x_first = 2 / 3 = 0 and
  // x_end = (4 + 2) / 3 = 2, so both targets are touched.
  const int x_first = static_cast<int>(static_cast<std::uint64_t>(begin) * dw / sw);
  const int x_end = static_cast<int>(std::min<std::uint64_t>(dw, (static_cast<std::uint64_t>(end) * dw + sw - 1) / sw));
  for (int x = x_first; x < x_end; ++x) {
    std::uint64_t r = 0, g = 0, b = 0;
    for (int t = first_[x]; t < first_[x + 1]; ++t) {
      const int source_x = taps_[t].source_x;
      // `pixels` holds only the span; a tap outside it stands for black and adds nothing.
      if (source_x < begin || source_x >= end) continue;
      const std::uint8_t* p = pixels + static_cast<std::size_t>(source_x - left) * bytes_per_pixel;
      r += std::uint64_t{p[0]} * taps_[t].weight;
      g += std::uint64_t{p[1]} * taps_[t].weight;
      b += std::uint64_t{p[2]} * taps_[t].weight;
    }
    const std::size_t k = static_cast<std::size_t>(x) * 3;
    row_sum_[k] = r;
    row_sum_[k + 1] = g;
    row_sum_[k + 2] = b;
  }
  // Source row y spans [y * dh, (y + 1) * dh); target row j spans [j * sh, (j + 1) * sh).
  const std::uint64_t sh = source_.height, dh = target_.height;
  const std::uint64_t row_begin = y * dh, row_end = (y + 1) * dh;
  const std::size_t k_first = static_cast<std::size_t>(x_first) * 3, k_end = static_cast<std::size_t>(x_end) * 3;
  for (std::uint64_t j = row_begin / sh; j * sh < row_end && j < dh; ++j) {
    std::uint64_t overlap = std::min(row_end, (j + 1) * sh) - std::max(row_begin, j * sh);
    if (overlap == 0) continue;
    std::uint64_t* out = sum_.data() + j * target_.width * 3;
    // Limited to the columns computed above, because the rest of row_sum_ still holds values from
    // earlier rows.
    for (std::size_t k = k_first; k < k_end; ++k) out[k] += row_sum_[k] * overlap;
  }
}

RgbImage AreaResampler::finish() const {
  RgbImage out(target_.width, target_.height);
  const std::uint64_t area = std::uint64_t{static_cast<std::uint32_t>(source_.width)} * source_.height;
  // Horizontal and vertical weights together add up to `area`, and adding half of it rounds to
  // nearest: a 3x1 row of 10, 20, 30 scaled to 2x1 sums to 40 and 80, giving 13 and 27.
  for (std::size_t k = 0; k < sum_.size(); ++k) {
    out.pixels[k] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum_[k] + area / 2) / area));
  }
  return out;
}

RgbImage resample(const RgbImage& image, Size target) {
  AreaResampler resampler({image.width, image.height}, target);
  for (int y = 0; y < image.height; ++y) resampler.push_row(image.at(0, y), 3);
  return resampler.finish();
}

}  // namespace tidelark::thumbnail
