#pragma once

// Where a RAW photo keeps its JPEG previews, so a thumbnail can be made
// without decoding the sensor data. Bounded reads only; a broken file gives
// nothing.

#include <cstdint>
#include <optional>
#include <span>

#include "utils/byte_source.hpp"

namespace tidelark::raw {

struct JpegPreview {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  int width = 0;  // from the JPEG's frame header
  int height = 0;
};

// The largest JPEG (by pixels, then bytes) among the previews the file
// carries: TIFF-based RAWs (IFD chain and SubIFDs: JPEGInterchangeFormat,
// single-strip JPEG images, RW2's JpgFromRaw), the JPEG a RAF header points
// to, the PRVW and THMB boxes of a CR3, a CRW's JpgFromRaw and
// ThumbnailImage, and the JPEG image sections of an X3F.
std::optional<JpegPreview> largest_jpeg_preview(ByteSource& file);

// Width and height from the frame header of the JPEG at [offset, offset +
// length); nothing when there is no JPEG there.
std::optional<std::pair<int, int>> jpeg_dimensions(ByteSource& file, std::uint64_t offset, std::uint64_t length);

}  // namespace tidelark::raw
