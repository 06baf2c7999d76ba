// Capture times of RAW photos, from containers built byte by byte, and the
// real RAW samples against what ExifTool shows for them.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/byte_source.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/exif_container.hpp"
#include "utils/exif_reader.hpp"
#include "utils/time_record.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::optional<LocalDateTime>& t) { return t ? format_time_text(*t) : "nothing"; }
std::string text_of(const std::optional<CaptureTime>& t) {
  return t ? format_time_text(t->time) + " " + t->label : "nothing";
}

MemorySource source_of(const std::string& bytes) {
  return MemorySource({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The usual camera layout: DateTime in the primary IFD, the two others in
// the Exif sub-IFD.
std::string camera_tiff(bool little, const std::string& original = "2023:05:06 07:08:09") {
  return tiff({ifd({ascii(0x010F, "Maker"), ascii(0x0132, "2024:01:01 10:00:00"),
                    exif_ifd({ascii(0x9003, original), ascii(0x9004, "2023:05:06 07:08:10")})})},
              little);
}

struct RawCase {
  std::string name;
  std::string bytes;
  std::string with_source;  // capture_time_with_source
  std::string first;        // capture_time (storage order)
};

// A CRW whose root heap says its table is at `table`.
std::string crw_table_at(std::uint32_t table) {
  std::string bytes = crw(ciff_heap({{0x180E, ciff_time_stamp(1683356889)}}));
  bytes.replace(bytes.size() - 4, 4, le32(table));
  return bytes;
}

// An X3F whose last 4 bytes point at `directory`.
std::string x3f_directory_at(std::uint32_t directory) {
  std::string bytes = x3f({{"PROP", x3f_properties({{"TIME", "1683356889"}})}});
  bytes.replace(bytes.size() - 4, 4, le32(directory));
  return bytes;
}

std::vector<RawCase> raw_cases() {
  const std::string cmt1 = tiff({ifd({ascii(0x010F, "Canon"), ascii(0x0132, "2024:01:01 10:00:00")})}, true);
  const std::string cmt2 =
      tiff({ifd({ascii(0x9003, "2023:05:06 07:08:09"), ascii(0x9004, "2023:05:06 07:08:10")})}, true);
  const std::string first_raw = "2024-01-01 10:00:00";
  const std::uint32_t stamp = unix_time(2023, 5, 6, 7, 8, 9);
  const std::string original = "2023-05-06 07:08:09 original";
  const std::string original_raw = "2023-05-06 07:08:09";
  const std::string other = "2022-02-03 04:05:06 original";
  const std::string other_raw = "2022-02-03 04:05:06";
  const CiffRecord canon_make{0x080A, "Canon" + std::string(1, '\0') + "Canon EOS D60" + std::string(1, '\0')};
  const std::string prop = x3f_properties({{"CAMMANUF", "SIGMA"}, {"TIME", std::to_string(stamp)}});
  const std::string other_tiff = tiff({ifd({exif_ifd({ascii(0x9003, "2022:02:03 04:05:06")})})}, false);
  // ExifTool reads the EXIF only of a JPEG that starts with APP1: the JFIF
  // segment is taken out.
  const std::string exif_stream = jpeg_with_exif(other_tiff).replace(2, 18, "");
  const std::string exif_jpeg = x3f_image(exif_stream);
  return {
      // TIFF-based RAWs (CR2, NEF, ARW, DNG, PEF, ...) are plain TIFF.
      {"tiff_based_le", camera_tiff(true), "2023-05-06 07:08:09 original", first_raw},
      {"tiff_based_be", camera_tiff(false), "2023-05-06 07:08:09 original", first_raw},
      {"orf_iiro", with_magic(camera_tiff(true), "RO"), "2023-05-06 07:08:09 original", first_raw},
      {"orf_iirs", with_magic(camera_tiff(true), "RS"), "2023-05-06 07:08:09 original", first_raw},
      {"orf_mmor", with_magic(camera_tiff(false), "OR"), "2023-05-06 07:08:09 original", first_raw},
      {"rw2", with_magic(camera_tiff(true), std::string("U\0", 2)), "2023-05-06 07:08:09 original", first_raw},
      // Another magic number is no TIFF at all.
      {"unknown_magic", with_magic(camera_tiff(true), "XY"), "nothing", "nothing"},
      // CR3: CMT1 is read before CMT2, whose first IFD holds the Exif tags.
      {"cr3", cr3(cmt1, cmt2), "2023-05-06 07:08:09 original", first_raw},
      {"cr3_only_cmt2", cr3("", cmt2), "2023-05-06 07:08:09 original", "2023-05-06 07:08:09"},
      {"cr3_only_cmt1", cr3(cmt1, ""), "2024-01-01 10:00:00 datetime", first_raw},
      {"cr3_boxes_after_cmt", cr3(cmt1, cmt2, box("THMB", std::string(40, '\7'))), "2023-05-06 07:08:09 original",
       first_raw},
      {"cr3_other_uuid", cr3(cmt1, cmt2, "", std::string(16, '\x11')), "nothing", "nothing"},
      {"cr3_cmt_not_tiff", cr3("not a tiff block", "neither"), "nothing", "nothing"},
      // RAF: the EXIF of the JPEG that the header points to.
      {"raf", raf(jpeg_with_exif(camera_tiff(false))), "2023-05-06 07:08:09 original", first_raw},
      {"raf_pointer_past_end", raf(jpeg_with_exif(camera_tiff(false)), 1u << 30), "nothing", "nothing"},
      {"raf_length_past_end", raf(jpeg_with_exif(camera_tiff(false)), std::nullopt, 1u << 30), "nothing", "nothing"},
      {"raf_pointer_to_header", raf(jpeg_with_exif(camera_tiff(false)), 0), "nothing", "nothing"},
      {"raf_cut_in_header", raf(jpeg_with_exif(camera_tiff(false))).substr(0, 90), "nothing", "nothing"},
      // MRW: the TIFF in the TTW block.
      {"mrw", mrw(camera_tiff(false)), "2023-05-06 07:08:09 original", first_raw},
      {"mrw_cut", mrw(camera_tiff(false)).substr(0, 40), "nothing", "nothing"},
      // CRW: the TimeStamp record, as UTC wall time, wherever it sits.
      {"crw_image_props", crw(ciff_heap({canon_make, {0x300A, ciff_heap({{0x180E, ciff_time_stamp(stamp)}})}})),
       original, original_raw},
      {"crw_big_endian",
       crw(ciff_heap({{0x300A, ciff_heap({{0x180E, ciff_time_stamp(stamp, false)}}, false)}}, false), false), original,
       original_raw},
      {"crw_in_record", crw(ciff_heap({canon_make, {0x580E, u32_in(stamp, true) + u32_in(0, true)}})), original,
       original_raw},
      {"crw_nested", crw(ciff_heap({{0x300A, ciff_heap({{0x2804, ciff_heap({{0x180E, ciff_time_stamp(stamp)}})}})}})),
       original, original_raw},
      {"crw_two_stamps_last_wins",
       crw(ciff_heap({{0x300A, ciff_heap({{0x180E, ciff_time_stamp(unix_time(2022, 2, 3, 4, 5, 6))}})},
                      {0x180E, ciff_time_stamp(stamp)}})),
       original, original_raw},
      {"crw_zero_time", crw(ciff_heap({{0x300A, ciff_heap({{0x180E, ciff_time_stamp(0)}})}})), "nothing", "nothing"},
      {"crw_short_stamp", crw(ciff_heap({{0x180E, std::string(3, '\1')}})), "nothing", "nothing"},
      {"crw_no_stamp", crw(ciff_heap({canon_make})), "nothing", "nothing"},
      {"crw_table_past_heap", crw_table_at(0xFFFF), "nothing", "nothing"},
      // X3F: the DateTimeOriginal of an EXIF-carrying IMA2 JPEG, else the
      // first TIME property, wherever the sections are.
      {"x3f_prop", x3f({{"PROP", prop}}), original, original_raw},
      {"x3f_prop_then_ima2_exif", x3f({{"PROP", prop}, {"IMA2", exif_jpeg}}), other, other_raw},
      {"x3f_ima2_exif_then_prop", x3f({{"IMA2", exif_jpeg}, {"PROP", prop}}), other, other_raw},
      {"x3f_first_prop_wins",
       x3f({{"PROP", prop}, {"PROP", x3f_properties({{"TIME", std::to_string(unix_time(2022, 2, 3, 4, 5, 6))}})}}),
       original, original_raw},
      {"x3f_ima2_exif_only", x3f({{"IMA2", exif_jpeg}}), other, other_raw},
      {"x3f_imag_exif_not_read", x3f({{"IMAG", exif_jpeg}}), "nothing", "nothing"},
      {"x3f_raw_image_exif_not_read", x3f({{"IMA2", x3f_image(exif_stream, 3)}}), "nothing", "nothing"},
      {"x3f_jfif_first_exif_not_read", x3f({{"IMA2", x3f_image(jpeg_with_exif(other_tiff))}}), "nothing", "nothing"},
      {"x3f_other_properties_first",
       x3f({{"PROP", x3f_properties({{"CAMMODEL", "SIGMA SD14"}, {"TIMEX", "1"}, {"TIME", std::to_string(stamp)}})}}),
       original, original_raw},
      {"x3f_time_not_decimal", x3f({{"PROP", x3f_properties({{"TIME", "12a4"}})}}), "nothing", "nothing"},
      {"x3f_not_utf16", x3f({{"PROP", x3f_properties({{"TIME", std::to_string(stamp)}}, 1)}}), "nothing", "nothing"},
      {"x3f_directory_past_end", x3f_directory_at(1u << 30), "nothing", "nothing"},
  };
}

TEST(RawCaptureTime, ContainersBuiltByteByByte) {
  for (const auto& c : raw_cases()) {
    SCOPED_TRACE(c.name);
    auto with_source = source_of(c.bytes);
    EXPECT_EQ(text_of(exif::capture_time_with_source(with_source)), c.with_source);
    auto first = source_of(c.bytes);
    EXPECT_EQ(text_of(exif::capture_time(first)), c.first);
  }
}

// The fields of CMT2 belong to the Exif group, CMT1's to the primary IFD, in
// that order.
TEST(RawCaptureTime, Cr3FieldsKeepTheirGroups) {
  const std::string cmt1 = tiff({ifd({short_value(0x0112, {6})})}, true);
  const std::string cmt2 = tiff({ifd({ascii(0x9003, "2023:05:06 07:08:09")})}, false);
  const std::string bytes = cr3(cmt1, cmt2);
  auto source = source_of(bytes);
  auto fields = exif::read_fields(source);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 2u);
  EXPECT_EQ((*fields)[0].tag, 0x0112);
  EXPECT_EQ((*fields)[0].group, exif::Group::Tiff);
  EXPECT_EQ((*fields)[1].tag, 0x9003);
  EXPECT_EQ((*fields)[1].group, exif::Group::Exif);
}

// CRW and X3F times reach every caller as one DateTimeOriginal of the Exif
// group; a filter that declines it leaves the field without its text.
TEST(RawCaptureTime, MakerTimeIsOneDateTimeOriginal) {
  const std::string bytes =
      crw(ciff_heap({{0x300A, ciff_heap({{0x180E, ciff_time_stamp(unix_time(2023, 5, 6, 7, 8, 9))}})}}));
  auto source = source_of(bytes);
  auto fields = exif::read_fields(source);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 1u);
  const exif::Field& f = fields->front();
  EXPECT_EQ(f.tag, 0x9003);
  EXPECT_EQ(f.group, exif::Group::Exif);
  EXPECT_EQ(f.type, exif::Type::Ascii);
  EXPECT_EQ(f.count, 20u);
  EXPECT_EQ(f.ascii, std::vector<std::string>{"2023:05:06 07:08:09"});

  auto filtered_source = source_of(bytes);
  auto filtered = exif::read_fields(filtered_source, [](std::uint16_t, exif::Group) { return false; });
  ASSERT_TRUE(filtered.has_value());
  ASSERT_EQ(filtered->size(), 1u);
  EXPECT_TRUE(filtered->front().ascii.empty());
}

// The readers go by content: a RAW file named as anything gives its time.
TEST(RawCaptureTime, FilesOnDiskWhateverTheirName) {
  TempDir dir;
  for (const auto& c : raw_cases()) {
    const fs::path file = dir / (c.name + ".raw");
    write_file(file, c.bytes);
    EXPECT_EQ(text_of(exif::capture_time_with_source(file)), c.with_source) << c.name;
  }
}

// Every prefix of each container: a cut file gives nothing or one of the
// times it holds, never one read from outside its bytes.
TEST(RawCaptureTime, EveryCutOfEveryContainerIsSafe) {
  const std::set<std::string> stored = {"nothing", "2023-05-06 07:08:09 original", "2023-05-06 07:08:10 digitized",
                                        "2024-01-01 10:00:00 datetime", "2022-02-03 04:05:06 original"};
  for (const auto& c : raw_cases()) {
    for (std::size_t length = 0; length < c.bytes.size(); length += 3) {
      const std::string cut = c.bytes.substr(0, length);
      auto source = source_of(cut);
      auto got = text_of(exif::capture_time_with_source(source));
      EXPECT_TRUE(stored.contains(got)) << c.name << " cut at " << length << ": " << got;
      if (c.with_source == "nothing") {
        EXPECT_EQ(got, "nothing") << c.name << " cut at " << length;
      }
    }
  }
}

// ExifTool reads the same containers: its DateTimeOriginal, CreateDate and
// ModifyDate of the EXIF group, taken in our priority order, give our answer.
// CRW and X3F times are no EXIF tags to ExifTool, so their files are compared
// with its DateTimeOriginal of any group, the files without a time too.
TEST(RawCaptureTime, ByteBuiltContainersAgreeWithExifTool) {
  if (run_process({"exiftool", "-ver"}).exit_code != 0) GTEST_SKIP() << "no exiftool on this machine";
  const std::vector<std::pair<std::string, std::string>> extensions = {
      {"tiff_based", ".nef"}, {"orf", ".orf"}, {"rw2", ".rw2"}, {"cr3", ".cr3"},
      {"raf", ".raf"},        {"mrw", ".mrw"}, {"crw", ".crw"}, {"x3f", ".x3f"}};
  const auto is_maker = [](const RawCase& c) { return c.name.starts_with("crw") || c.name.starts_with("x3f"); };
  // Perl reads the leading digits of a malformed TIME ("12a4") as the
  // seconds; we take no time from it rather than one in 1970.
  const std::map<std::string, std::string> exiftool_differs = {
      {"x3f_time_not_decimal", "1970-01-01 00:00:12 original"}};
  TempDir dir;
  std::vector<const RawCase*> cases;
  std::vector<std::string> argv = {"exiftool",
                                   "-T",
                                   "-d",
                                   "%Y-%m-%d %H:%M:%S",
                                   "-EXIF:DateTimeOriginal",
                                   "-EXIF:CreateDate",
                                   "-EXIF:ModifyDate",
                                   "-DateTimeOriginal"};
  const auto all = raw_cases();
  for (const auto& c : all) {
    if (c.with_source == "nothing" && !is_maker(c)) continue;
    std::string ext;
    for (const auto& [prefix, e] : extensions) {
      if (c.name.starts_with(prefix)) ext = e;
    }
    ASSERT_FALSE(ext.empty()) << c.name;
    const fs::path file = dir / (c.name + ext);
    write_file(file, c.bytes);
    cases.push_back(&c);
    argv.push_back(file.string());
  }
  // One line per file, in the order given.
  auto r = run_process(argv);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream lines(r.out);
  std::size_t compared = 0, maker_times = 0;
  for (const RawCase* c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c->name;
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; std::getline(cells, cell, '\t');) {
      while (!cell.empty() && cell.back() == '\r') cell.pop_back();
      row.push_back(cell == "-" ? "" : cell);
    }
    ASSERT_EQ(row.size(), 4u) << c->name << ": " << line;
    std::string expected = "nothing";
    if (is_maker(*c)) {
      // All zeros is ExifTool's way of showing a zero time: no time.
      if (!row[3].empty() && row[3] != "0000:00:00 00:00:00") expected = row[3] + " original";
      if (auto differs = exiftool_differs.find(c->name); differs != exiftool_differs.end()) {
        EXPECT_EQ(expected, differs->second) << c->name;
        EXPECT_EQ(c->with_source, "nothing") << c->name;
        continue;
      }
    } else {
      const std::array<const char*, 3> labels = {"original", "digitized", "datetime"};
      for (std::size_t i = 0; i < labels.size() && expected == "nothing"; ++i) {
        if (!row[i].empty()) expected = row[i] + " " + labels[i];
      }
    }
    EXPECT_EQ(c->with_source, expected) << c->name;
    ++compared;
    if (is_maker(*c) && expected != "nothing") ++maker_times;
  }
  EXPECT_GE(compared, 25u);
  EXPECT_GE(maker_times, 8u);
}

struct ExpectedRow {
  std::string path, date_taken, source;
};

std::vector<ExpectedRow> expected_raw_rows() {
  std::ifstream in(fixtures_dir() / "expected-raw.tsv");
  std::vector<ExpectedRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream cells(line);
    ExpectedRow row;
    std::getline(cells, row.path, '\t');
    std::getline(cells, row.date_taken, '\t');
    std::getline(cells, row.source, '\t');
    rows.push_back(row);
  }
  return rows;
}

// Real RAW files: the time and label ExifTool shows (expected-raw.tsv).
TEST(RawSampleFiles, AgreeWithExifTool) {
  if (!fs::exists(fixtures_dir() / "expected-raw.tsv")) GTEST_SKIP() << "no RAW samples on this machine";
  ScopedZone zone("UTC");
  auto rows = expected_raw_rows();
  ASSERT_FALSE(rows.empty());
  BuiltinExifReader reader;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const fs::path file = fixtures_dir() / row.path;
    auto got = reader.capture_time_with_source(file);
    EXPECT_EQ(text_of(got), row.date_taken.empty() ? "nothing" : row.date_taken + " " + row.source);
    auto record = fill_time_record(file, reader, /*old_3gp_utc=*/true);
    EXPECT_EQ(record.date_taken.value_or(""), row.date_taken);
    EXPECT_EQ(record.date_taken_source.value_or(""), row.source);
  }
}

}  // namespace
}  // namespace tidelark::test
