#pragma once

#include <cstdint>
#include <vector>

#include "thumbnail/image.hpp"

namespace tidelark::thumbnail {

// Area-average resampling fed one source row at a time, so a decoder never
// needs the whole picture in memory. Each target pixel is the mean of the
// source area it covers (partly covered source pixels count by their share);
// enlarging works the same way.
class AreaResampler {
 public:
  AreaResampler(Size source, Size target);

  // The next source row, top down; the first three bytes of each pixel are
  // R, G, B and `bytes_per_pixel` steps to the next pixel.
  void push_row(const std::uint8_t* row, int bytes_per_pixel);

  // The next source row, black except for `count` pixels from column `left`
  // on; costs the span, not the row, so a small picture on a large canvas
  // scales in time to the picture.
  void push_span(const std::uint8_t* pixels, int bytes_per_pixel, int left, int count);

  // The next `count` source rows are black.
  void skip_rows(int count);

  // The target picture; rows never pushed count as black.
  RgbImage finish() const;

  Size source() const { return source_; }

 private:
  struct Tap {
    int source_x;
    std::uint32_t weight;
  };

  Size source_, target_;
  int next_row_ = 0;
  // Horizontal taps of target column x: taps_[first_[x] .. first_[x + 1]).
  std::vector<int> first_;
  std::vector<Tap> taps_;
  std::vector<std::uint64_t> row_sum_;
  std::vector<std::uint64_t> sum_;
};

// Convenience for a picture already in memory.
RgbImage resample(const RgbImage& image, Size target);

}  // namespace tidelark::thumbnail
