#pragma once

// Our EXIF reader: finds the EXIF block of JPEG, TIFF/BigTIFF, PNG, WebP and
// HEIF files (by content, not extension) and lists its fields in storage
// order. Bounded reads only; any fault gives nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidelark {
class ByteSource;
}

namespace tidelark::exif {

enum class Group { Tiff, Exif, Gps, Interop };

// TIFF field types (1..13, and BigTIFF's 16..18).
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
  Ifd = 13,
  Long8 = 16,
  SLong8 = 17,
  Ifd8 = 18,
};

// Values kept per field: the first kMaxNumbers integers, ASCII values up to
// kMaxAsciiBytes (a longer one is listed without strings).
inline constexpr std::size_t kMaxNumbers = 64;
inline constexpr std::size_t kMaxAsciiBytes = 64ULL * 1024;

struct Field {
  std::uint16_t tag = 0;
  Group group = Group::Tiff;
  std::uint32_t ifd = 0;  // number of the IFD in the main chain (0 primary, 1 thumbnail, ...)
  Type type = Type::Undefined;
  std::uint64_t count = 0;
  std::vector<std::string> ascii;  // Type::Ascii: the strings, each without its NUL
  // Integer types (Byte and Undefined as bytes, signed ones as two's
  // complement) and the rationals as numerator, denominator pairs; bounded
  // count. Float and Double values are not decoded.
  std::vector<std::uint64_t> numbers;
};

// Which fields get their values decoded; the others are listed with tag,
// group, IFD, type and count only. A null filter decodes every field.
using ValueFilter = bool (*)(std::uint16_t tag, Group group);

// The fields of the file's EXIF block, in storage order (sub-IFD fields at the
// place of their pointer, then the next IFD of the chain); nothing when the
// file has no readable EXIF block.
std::optional<std::vector<Field>> read_fields(const std::filesystem::path& file);
std::optional<std::vector<Field>> read_fields(ByteSource& source, ValueFilter decode = nullptr);

// The walk behind read_fields: `visit` gets each field as it is found and
// returns false to stop early. False when no EXIF block was found.
template <class Visit>
bool walk_fields(ByteSource& source, ValueFilter decode, Visit&& visit);

namespace detail {
struct FieldSink {
  virtual ~FieldSink() = default;
  virtual bool take(Field&& field) = 0;
};
bool walk(ByteSource& source, ValueFilter decode, FieldSink& sink);
}  // namespace detail

template <class Visit>
bool walk_fields(ByteSource& source, ValueFilter decode, Visit&& visit) {
  struct Sink final : detail::FieldSink {
    explicit Sink(Visit& v) : visit(v) {}
    bool take(Field&& field) override { return visit(std::move(field)); }
    Visit& visit;
  } sink(visit);
  return detail::walk(source, decode, sink);
}

}  // namespace tidelark::exif
