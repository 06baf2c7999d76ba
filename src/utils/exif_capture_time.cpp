/*
 * Turns EXIF date-time text into a calendar time and picks which of a photo's date fields supplies
 * it. A value goes through strict_reading and, unless that settles the matter, through
 * lenient_reading. The variants that report a source let the row order of kRows decide, while the
 * plain ones take the first date field in storage order that parses. Fields come either from a
 * ready vector or from walk_fields, whose callback returns false once nothing later could change
 * the answer. The path overloads open the file and hand it to the ByteSource ones.
 */
#include "utils/exif_capture_time.hpp"

#include <array>

#include "platform/text_utf8.hpp"
#include "utils/byte_source.hpp"
#include "utils/date_time.hpp"

namespace tidelark::exif {
namespace {

struct Row {
  std::uint16_t tag;
  Group group;
  const char* label;
};

// The order of the rows is the priority: row_of returns the index, the walks below use it as a
// slot in `best`, and slot 0 ends a walk. Moving a row changes which tag wins. A tag number
// matches only together with its group.
constexpr std::array<Row, 3> kRows = {{
    {0x9003, Group::Exif, "original"},
    {0x9004, Group::Exif, "digitized"},
    {0x0132, Group::Tiff, "datetime"},
}};

int row_of(std::uint16_t tag, Group group) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].tag == tag && kRows[i].group == group) return static_cast<int>(i);
  }
  return -1;
}

bool is_date_tag(std::uint16_t tag, Group group) { return row_of(tag, group) >= 0; }

// Only the first string of the field is parsed. A field of another type or without strings counts
// as no time, so the callers go on to the next field.
std::optional<LocalDateTime> time_of(const Field& field) {
  if (field.type != Type::Ascii || field.ascii.empty()) return std::nullopt;
  return parse_date_time_value(field.ascii.front());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Step 2 of the reading; nothing with `final` set when the form is right but
// the date impossible.
std::optional<LocalDateTime> strict_reading(std::string_view v, bool& final) {
  final = false;
  // Blank placeholders for an unknown time. `final` stays false here, but the lenient reading
  // finds no digit in them either.
  if (v == "    :  :     :  :  " || v == std::string_view("                   ")) return std::nullopt;
  // Shorter forms such as "2024:1:2 3:4:5" are left to the lenient reading.
  if (v.size() < 19) return std::nullopt;
  if (v[4] != ':' || v[7] != ':' || v[10] != ' ' || v[13] != ':' || v[16] != ':') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t width, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (!is_digit(v[i])) return false;
      out = out * 10 + (v[i] - '0');
    }
    return true;
  };
  LocalDateTime t;
  if (!number(0, 4, t.year) || !number(5, 2, t.month) || !number(8, 2, t.day) || !number(11, 2, t.hour) ||
      !number(14, 2, t.minute) || !number(17, 2, t.second)) {
    return std::nullopt;
  }
  // Separators and digits all fit, so the verdict stands from here on: "2024:02:30 10:00:00" gets
  // no second reading.
  final = true;
  if (!is_valid_date_time(t)) return std::nullopt;
  return t;
}

// The white space of the C locale, whatever locale is set.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "%Y:%m:%d %H:%M:%S" over the whole text: white space may precede each
// number and stands for the blank; the year takes one to four digits (or a
// sign and any number of them), the other fields one or two.
std::optional<LocalDateTime> lenient_reading(std::string_view v) {
  std::size_t at = 0;
  auto skip_space = [&] {
    while (at < v.size() && is_space(v[at])) ++at;
  };
  // Reads at the shared position and fails without a digit. It stops at max_digits, so surplus
  // digits are left for the next literal to reject.
  auto number = [&](std::size_t max_digits, std::int64_t& out) {
    skip_space();
    std::size_t start = at;
    out = 0;
    while (at < v.size() && at - start < max_digits && is_digit(v[at])) {
      out = out * 10 + (v[at] - '0');
      // Keeps a signed year of unlimited length from overflowing and within the int cast below:
      // "+123456789" fails at its ninth digit.
      if (out > 99999999) return false;
      ++at;
    }
    return at > start;
  };
  auto literal = [&](char c) {
    if (at >= v.size() || v[at] != c) return false;
    ++at;
    return true;
  };
  std::int64_t fields[6];
  bool negative = false;
  skip_space();
  // A sign lifts the limit of four digits, so "+02024" is the year 2024.
  if (at < v.size() && (v[at] == '+' || v[at] == '-')) {
    negative = v[at] == '-';
    ++at;
    if (!number(SIZE_MAX, fields[0])) return std::nullopt;
  } else if (!number(4, fields[0])) {
    return std::nullopt;
  }
  if (!literal(':') || !number(2, fields[1]) || !literal(':') || !number(2, fields[2])) return std::nullopt;
  // The blank may be missing altogether: in "2024:01:0203:04:05" the day stops after two digits
  // and the hour is 03.
  skip_space();
  if (!number(2, fields[3]) || !literal(':') || !number(2, fields[4]) || !literal(':') || !number(2, fields[5])) {
    return std::nullopt;
  }
  // Anything left over fails the whole text, even a trailing blank. A minus sign passes only
  // before a year of zero.
  if (at != v.size() || (negative && fields[0] != 0)) return std::nullopt;
  LocalDateTime t{static_cast<int>(fields[0]), static_cast<int>(fields[1]), static_cast<int>(fields[2]),
                  static_cast<int>(fields[3]), static_cast<int>(fields[4]), static_cast<int>(fields[5])};
  if (!is_valid_date_time(t)) return std::nullopt;
  return t;
}

}  // namespace

std::optional<LocalDateTime> parse_date_time_value(std::string_view value) {
  bool final = false;
  if (auto t = strict_reading(value, final)) return t;
  // The UTF-8 check applies to the lenient reading alone; a strict match has already returned,
  // whatever bytes follow it.
  if (final || !utf8::is_valid(value)) return std::nullopt;
  return lenient_reading(value);
}

std::optional<CaptureTime> capture_time_with_source(const std::vector<Field>& fields) {
  // Rows outside, fields inside: an "original" that does not parse gives way to a later "original"
  // before any "digitized" is tried.
  for (std::size_t r = 0; r < kRows.size(); ++r) {
    for (const auto& field : fields) {
      if (row_of(field.tag, field.group) != static_cast<int>(r)) continue;
      if (auto t = time_of(field)) return CaptureTime{*t, kRows[r].label};
    }
  }
  return std::nullopt;
}

std::optional<LocalDateTime> capture_time(const std::vector<Field>& fields) {
  // Storage order decides here, so the result can differ from capture_time_with_source: a
  // "datetime" of 2024 stored before an "original" of 2023 gives 2024 here and 2023 there.
  for (const auto& field : fields) {
    if (row_of(field.tag, field.group) < 0) continue;
    if (auto t = time_of(field)) return t;
  }
  return std::nullopt;
}

std::optional<CaptureTime> capture_time_with_source(ByteSource& file) {
  // The first good time of each row; the walk stops once the top row has one.
  std::array<std::optional<LocalDateTime>, kRows.size()> best;
  walk_fields(file, is_date_tag, [&](Field&& field) {
    int r = row_of(field.tag, field.group);
    // A value that does not parse leaves the slot empty, so a later field of the same row still
    // gets its turn; a filled slot is not overwritten.
    if (r >= 0 && !best[static_cast<std::size_t>(r)]) best[static_cast<std::size_t>(r)] = time_of(field);
    return !best[0];
  });
  for (std::size_t r = 0; r < kRows.size(); ++r) {
    if (best[r]) return CaptureTime{*best[r], kRows[r].label};
  }
  return std::nullopt;
}

PhotoFacts capture_time_and_camera(ByteSource& file) {
  constexpr std::uint16_t kMake = 0x010F;
  constexpr std::uint16_t kModel = 0x0110;
  auto wanted = [](std::uint16_t tag, Group group) {
    return is_date_tag(tag, group) || (group == Group::Tiff && (tag == kMake || tag == kModel));
  };
  std::array<std::optional<LocalDateTime>, kRows.size()> best;
  PhotoFacts facts;
  // Make and Model sit in the primary IFD, before the Exif sub-IFD.
  walk_fields(file, wanted, [&](Field&& field) {
    if (field.group == Group::Tiff && (field.tag == kMake || field.tag == kModel)) {
      auto& slot = field.tag == kMake ? facts.make : facts.model;
      // The first ASCII value with a string is kept, and later ones are ignored.
      if (!slot && field.type == Type::Ascii && !field.ascii.empty()) slot = std::move(field.ascii.front());
      // Make and Model do not end the walk. Either one stays unset if it would only come after the
      // top row's time.
      return true;
    }
    int r = row_of(field.tag, field.group);
    if (r >= 0 && !best[static_cast<std::size_t>(r)]) best[static_cast<std::size_t>(r)] = time_of(field);
    return !best[0];
  });
  for (std::size_t r = 0; r < kRows.size(); ++r) {
    if (best[r]) {
      facts.taken = CaptureTime{*best[r], kRows[r].label};
      break;
    }
  }
  return facts;
}

std::optional<LocalDateTime> capture_time(ByteSource& file) {
  std::optional<LocalDateTime> first;
  walk_fields(file, is_date_tag, [&](Field&& field) {
    // A failed parse leaves `first` empty, and the walk goes on to the next date field.
    if (row_of(field.tag, field.group) >= 0) first = time_of(field);
    return !first;
  });
  return first;
}

std::optional<CaptureTime> capture_time_with_source(const std::filesystem::path& file) {
  auto source = FileSource::open(file);
  // A file that cannot be opened gives the same answer as one without a date.
  if (!source) return std::nullopt;
  return capture_time_with_source(*source);
}

std::optional<LocalDateTime> capture_time(const std::filesystem::path& file) {
  auto source = FileSource::open(file);
  if (!source) return std::nullopt;
  return capture_time(*source);
}

}  // namespace tidelark::exif
