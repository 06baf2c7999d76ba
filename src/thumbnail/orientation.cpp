/*
 * Reads a picture's EXIF orientation and turns its pixels upright. The value found in the field
 * list is passed on unchecked; apply_orientation copies the picture as it is for 1 and for
 * anything outside 2 to 8, so a file without readable EXIF data needs no special case.
 */
#include "thumbnail/orientation.hpp"

namespace tidelark::thumbnail {

int orientation_from_fields(const std::vector<exif::Field>& fields) {
  for (const auto& field : fields) {
    // A field with this tag but another group or type is passed over; the first full match
    // decides.
    if (field.tag == 0x0112 && field.group == exif::Group::Tiff && field.type == exif::Type::Short) {
      return field.numbers.empty() ? 1 : static_cast<int>(field.numbers.front());
    }
  }
  return 1;
}

int read_orientation(const std::filesystem::path& file) {
  auto fields = exif::read_fields(file);
  return fields ? orientation_from_fields(*fields) : 1;
}

RgbImage apply_orientation(const RgbImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const int w = image.width, h = image.height;
  const bool turned = orientation >= 5;
  RgbImage out(turned ? h : w, turned ? w : h);
  // Walks the output and looks up the source of each pixel, so no output pixel is left unset. With
  // orientation 6 a 3 x 2 picture becomes 2 x 3, and its (0, 0) comes from (0, 1), the bottom left
  // corner.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:  // mirror left to right
          sx = w - 1 - x;
          break;
        case 3:  // rotate 180
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:  // mirror top to bottom
          sy = h - 1 - y;
          break;
        case 5:  // rotate 90 clockwise, then mirror left to right
          sx = y;
          sy = x;
          break;
        case 6:  // rotate 90 clockwise
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:  // rotate 90 clockwise, then mirror top to bottom
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:  // rotate 270 clockwise
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      const std::uint8_t* from = image.at(sx, sy);
      std::uint8_t* to = out.at(x, y);
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return out;
}

}  // namespace tidelark::thumbnail
