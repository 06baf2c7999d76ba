// Capture times from EXIF date-time tags.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/exif_capture_time.hpp"

namespace tidelark::test {
namespace {

// Turns an absent time into the word "nothing", so a table can hold the expected result as one
// plain string and a mismatch prints readable text on both sides.
std::string text_of(const std::optional<LocalDateTime>& t) { return t ? format_time_text(*t) : "nothing"; }
// The label follows the time after one space, as in "2023-05-06 07:08:09 original", so one
// comparison checks both the value and the tag it was taken from.
std::string text_of(const std::optional<CaptureTime>& t) {
  return t ? format_time_text(t->time) + " " + t->label : "nothing";
}

// A text whose first 19 bytes have the fixed-width form is settled by them alone: "2023:02:30
// 10:00:00" has that form, so its impossible day ends the matter. Other texts get the lenient
// reading, which must use up the whole value. That is why ".123" after a fixed-width time does no
// harm, while one space after "2023:5:6 7:8:9" gives nothing.
TEST(ExifDateValue, StrictThenLenientReading) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2023:05:06 07:08:09", "2023-05-06 07:08:09"},
      {"2023:05:06 07:08:09.123", "2023-05-06 07:08:09"},  // bytes after the seconds are ignored
      {"2023:05:06 07:08:09+08:00", "2023-05-06 07:08:09"},
      {"2024:02:29 23:59:59", "2024-02-29 23:59:59"},
      {"0001:01:01 00:00:00", "0001-01-01 00:00:00"},
      {"    :  :     :  :  ", "nothing"},
      {"                   ", "nothing"},
      {"0000:00:00 00:00:00", "nothing"},
      {"2023:02:30 10:00:00", "nothing"},  // impossible: the lenient reading is not tried
      {"2023:02:29 10:00:00", "nothing"},
      {"2023:05:06 24:00:00", "nothing"},
      {"2023:05:06 07:60:00", "nothing"},
      {"2023:05:06 07:08:60", "nothing"},
      {"2023-05-06 07:08:09", "nothing"},  // hyphens fail both readings
      {"2023:05:06T07:08:09", "nothing"},
      {"2023:05:0a 07:08:09", "nothing"},
      {"", "nothing"},
      // Lenient: the whole text, short fields and white space allowed.
      {"2023:5:6 7:8:9", "2023-05-06 07:08:09"},
      {"2023:05:06  07:08:09", "2023-05-06 07:08:09"},
      {" 2023:05:06 07:08:09", "2023-05-06 07:08:09"},
      {"2023:05:06 7:08:09", "2023-05-06 07:08:09"},
      {"2023:2:30 10:00:00", "nothing"},
      {"2023:5:6 7:8:9 ", "nothing"},
      {"2023:5:6 7:8", "nothing"},
      {"12023:05:06 07:08:09", "nothing"},
      {"2023:5:6 7:8:9\xFF", "nothing"},
  };
  for (const auto& [value, expected] : cases) {
    // The quotes make leading, trailing and all-blank values visible in a failure message.
    EXPECT_EQ(text_of(exif::parse_date_time_value(value)), expected) << "value: '" << value << "'";
  }
}

// The two expectations differ when storage order and tag priority disagree. With digitized (2022)
// stored before original (2023), with_source holds the 2023 time and first holds the 2022 one.
struct Layout {
  std::string name;
  std::string block;
  std::string with_source;  // capture_time_with_source
  std::string first;        // capture_time
};

// Changes only the type code and keeps the bytes, so a well-formed date can be stored as type 7 to
// show that the type must be ASCII too.
TiffEntry typed(TiffEntry e, std::uint16_t type) {
  e.type = type;
  return e;
}

// Each entry list is in storage order, and that order decides the `first` column. An unreadable
// value never ends the search: zeros, "garbage" or a hyphenated date let the next candidate
// through. The tag must also sit in its own group, 0x9003 in the Exif IFD and 0x0132 in the main
// chain.
std::vector<Layout> layouts() {
  // The three times differ, so a result shows which entry won. Their years also rule out choosing
  // by age: one case expects 2024 ahead of 2023, another 2022 ahead of 2023.
  const std::string t1 = "2023:05:06 07:08:09";
  const std::string t2 = "2024:01:01 10:00:00";
  const std::string t3 = "2022:03:04 05:06:07";
  return {
      {"original", tiff({ifd({exif_ifd({ascii(0x9003, t1)})})}), "2023-05-06 07:08:09 original", "2023-05-06 07:08:09"},
      {"zero original, then digitized",
       tiff({ifd({exif_ifd({ascii(0x9003, "0000:00:00 00:00:00"), ascii(0x9004, t1)})})}),
       "2023-05-06 07:08:09 digitized", "2023-05-06 07:08:09"},
      {"blank original only", tiff({ifd({exif_ifd({ascii(0x9003, "    :  :     :  :  ")})})}), "nothing", "nothing"},
      {"DateTime only, in the thumbnail IFD", tiff({ifd({short_value(0x0112, {1})}), ifd({ascii(0x0132, t2)})}),
       "2024-01-01 10:00:00 datetime", "2024-01-01 10:00:00"},
      {"DateTime stored before the Exif IFD", tiff({ifd({ascii(0x0132, t2), exif_ifd({ascii(0x9003, t1)})})}),
       "2023-05-06 07:08:09 original", "2024-01-01 10:00:00"},
      {"digitized stored before original", tiff({ifd({exif_ifd({ascii(0x9004, t3), ascii(0x9003, t1)})})}),
       "2023-05-06 07:08:09 original", "2022-03-04 05:06:07"},
      {"bad DateTime in IFD0, good one in IFD1",
       tiff({ifd({ascii(0x0132, "2023-01-01 00:00:00")}), ifd({ascii(0x0132, t2)})}), "2024-01-01 10:00:00 datetime",
       "2024-01-01 10:00:00"},
      {"two originals, the first unreadable", tiff({ifd({exif_ifd({ascii(0x9003, "garbage"), ascii(0x9003, t1)})})}),
       "2023-05-06 07:08:09 original", "2023-05-06 07:08:09"},
      {"original not stored as ASCII", tiff({ifd({exif_ifd({typed(ascii(0x9003, t1), 7), ascii(0x9004, t3)})})}),
       "2022-03-04 05:06:07 digitized", "2022-03-04 05:06:07"},
      {"original tag in IFD0 does not count", tiff({ifd({ascii(0x9003, t1), ascii(0x0132, t2)})}),
       "2024-01-01 10:00:00 datetime", "2024-01-01 10:00:00"},
      {"DateTime tag in the Exif IFD does not count", tiff({ifd({exif_ifd({ascii(0x0132, t2)})})}), "nothing",
       "nothing"},
      {"only the first string of a value counts",
       tiff({ifd({exif_ifd({ascii_raw(0x9003, "x" + std::string(1, '\0') + t1 + std::string(1, '\0'))})})}), "nothing",
       "nothing"},
      {"empty value", tiff({ifd({exif_ifd({ascii_raw(0x9003, "")})})}), "nothing", "nothing"},
      {"no date tags", tiff({ifd({ascii(0x010F, "Maker")})}), "nothing", "nothing"},
  };
}

TEST(ExifCaptureTime, PriorityAndStorageOrder) {
  TempDir dir;
  BuiltinExifReader reader;
  for (const auto& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    // Every layout overwrites the same path, so the trace above is what identifies a failing case.
    const auto file = dir / "photo.jpg";
    write_file(file, jpeg_with_exif(layout.block));
    EXPECT_EQ(text_of(reader.capture_time_with_source(file)), layout.with_source);
    EXPECT_EQ(text_of(reader.capture_time(file)), layout.first);
    // The file readers stop early; the field-list forms must agree with them.
    auto fields = exif::read_fields(file);
    // Must hold even where no date is expected, since the block still has fields to list. It is an
    // ASSERT because the next lines dereference the result.
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(text_of(exif::capture_time_with_source(*fields)), layout.with_source);
    EXPECT_EQ(text_of(exif::capture_time(*fields)), layout.first);
  }
}

TEST(ExifCaptureTime, UnreadableFilesGiveNothing) {
  TempDir dir;
  BuiltinExifReader reader;
  // The zero padding makes the file longer than its signature, so a plain length check is not what
  // turns it away.
  write_file(dir / "a.gif", "GIF89a" + std::string(100, '\0'));
  write_file(dir / "b.bmp", "BM" + std::string(100, '\0'));
  // The third name is never written, so a file that cannot be opened has to give the same empty
  // result as an unsupported format.
  for (const char* name : {"a.gif", "b.bmp", "missing.jpg"}) {
    EXPECT_EQ(text_of(reader.capture_time_with_source(dir / name)), "nothing") << name;
    EXPECT_EQ(text_of(reader.capture_time(dir / name)), "nothing") << name;
  }
}

}  // namespace
}  // namespace tidelark::test
