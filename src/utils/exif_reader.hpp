#pragma once

// Our EXIF reader: finds the EXIF block of JPEG, TIFF/BigTIFF, PNG, WebP and
// HEIF files (by content, not extension) and lists its fields in storage
// order. Bounded reads only; any fault gives nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidelark::exif {

enum class Group { Tiff, Exif, Gps, Interop };

// TIFF field types (1..12, and BigTIFF's 16..18).
enum class Type : std::uint16_t {
  Byte = 1,
  Ascii = 2,
  Short = 3,
  Long = 4,
  Rational = 5,
  SByte = 6,
  Undefined = 7,
  SShort = 8,
  SLong = 9,
  SRational = 10,
  Float = 11,
  Double = 12,
  Long8 = 16,
  SLong8 = 17,
  Ifd8 = 18,
};

struct Field {
  std::uint16_t tag = 0;
  Group group = Group::Tiff;
  std::uint32_t ifd = 0;  // number of the IFD in the main chain (0 primary, 1 thumbnail, ...)
  Type type = Type::Undefined;
  std::uint64_t count = 0;
  std::vector<std::string> ascii;      // Type::Ascii: the strings, each without its NUL
  std::vector<std::uint64_t> numbers;  // integer types: the values (bounded count)
};

// The fields of the file's EXIF block, in storage order (sub-IFD fields at the
// place of their pointer, then the next IFD of the chain); nothing when the
// file has no readable EXIF block.
std::optional<std::vector<Field>> read_fields(const std::filesystem::path& file);

}  // namespace tidelark::exif
