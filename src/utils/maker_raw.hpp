#pragma once

// RAW containers that carry no TIFF block of their own: Canon's CIFF heaps
// (CRW) and Sigma/Foveon X3F sections. Their capture time and the JPEGs they
// embed, read with bounded work; a broken file gives nothing.

#include <optional>
#include <string>
#include <vector>

#include "utils/byte_source.hpp"
#include "utils/exif_container.hpp"

namespace tidelark::raw {

// The capture time as EXIF text ("YYYY:MM:DD HH:MM:SS", UTC wall time as
// ExifTool shows it): a CRW's TimeStamp, an X3F's TIME property or the
// DateTimeOriginal of its EXIF-carrying JPEG, whichever ExifTool would report.
std::optional<std::string> maker_capture_time(ByteSource& file);

// The JPEG streams a CRW (JpgFromRaw, ThumbnailImage) or an X3F (JPEG image
// sections) holds; empty for other files.
std::vector<exif::detail::ByteRange> maker_jpegs(ByteSource& file);

}  // namespace tidelark::raw
