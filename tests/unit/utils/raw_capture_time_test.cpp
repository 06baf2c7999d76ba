// Capture times of RAW photos, from containers built byte by byte, and the
// real RAW samples against what ExifTool shows for them.

#include <gtest/gtest.h>

#include <fstream>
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

std::vector<RawCase> raw_cases() {
  const std::string cmt1 = tiff({ifd({ascii(0x010F, "Canon"), ascii(0x0132, "2024:01:01 10:00:00")})}, true);
  const std::string cmt2 =
      tiff({ifd({ascii(0x9003, "2023:05:06 07:08:09"), ascii(0x9004, "2023:05:06 07:08:10")})}, true);
  const std::string first_raw = "2024-01-01 10:00:00";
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
                                        "2024-01-01 10:00:00 datetime"};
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
TEST(RawCaptureTime, ByteBuiltContainersAgreeWithExifTool) {
  if (run_process({"exiftool", "-ver"}).exit_code != 0) GTEST_SKIP() << "no exiftool on this machine";
  const std::vector<std::pair<std::string, std::string>> extensions = {
      {"tiff_based", ".nef"}, {"orf", ".orf"}, {"rw2", ".rw2"}, {"cr3", ".cr3"}, {"raf", ".raf"}, {"mrw", ".mrw"}};
  TempDir dir;
  std::vector<const RawCase*> cases;
  std::vector<std::string> argv = {
      "exiftool", "-T", "-d", "%Y-%m-%d %H:%M:%S", "-EXIF:DateTimeOriginal", "-EXIF:CreateDate", "-EXIF:ModifyDate"};
  const auto all = raw_cases();
  for (const auto& c : all) {
    if (c.with_source == "nothing") continue;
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
  std::size_t compared = 0;
  for (const RawCase* c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c->name;
    std::istringstream cells(line);
    std::string expected = "nothing";
    for (const char* label : {"original", "digitized", "datetime"}) {
      std::string cell;
      std::getline(cells, cell, '\t');
      while (!cell.empty() && cell.back() == '\r') cell.pop_back();
      if (expected == "nothing" && cell != "-" && !cell.empty()) expected = cell + " " + label;
    }
    EXPECT_EQ(c->with_source, expected) << c->name;
    ++compared;
  }
  EXPECT_GE(compared, 10u);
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
