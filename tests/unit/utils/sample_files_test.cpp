// The real sample files and their expected capture times (read in place).

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "support/test_support.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;

struct ExpectedRow {
  std::string path;
  std::string date_taken;
  std::string source;
};

std::vector<ExpectedRow> expected_rows() {
  std::ifstream in(test::fixtures_dir() / "expected.tsv");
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

bool is_exif_label(const std::string& label) {
  return label == "original" || label == "digitized" || label == "datetime";
}

class SampleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test::fixtures_dir() / "expected.tsv")) GTEST_SKIP() << "no sample files on this machine";
    tzset();
  }
  void TearDown() override { tzset(); }
  test::ScopedEnv tz_{"TZ", "UTC"};
};

TEST_F(SampleFiles, ExifReaderAgreesWithEveryRow) {
  auto rows = expected_rows();
  ASSERT_GT(rows.size(), 30u);
  BuiltinExifReader reader;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto got = reader.capture_time_with_source(test::fixtures_dir() / row.path);
    if (is_exif_label(row.source)) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(format_time_text(got->time), row.date_taken);
      EXPECT_EQ(got->label, row.source);
    } else {
      EXPECT_FALSE(got.has_value()) << format_time_text(got->time) << " " << got->label;
    }
  }
}

TEST_F(SampleFiles, EveryRealFileIsListedInTheTable) {
  auto rows = expected_rows();
  std::set<std::string> listed;
  for (const auto& row : rows) listed.insert(row.path);
  for (const auto& entry : fs::recursive_directory_iterator(test::fixtures_dir() / "real")) {
    if (!entry.is_regular_file()) continue;
    auto relative = fs::relative(entry.path(), test::fixtures_dir()).string();
    EXPECT_TRUE(listed.count(relative)) << relative;
  }
}

// Files that broke other parsers: each read ends quickly, without a crash.
// Those whose EXIF block is sound where it matters still give its time, as
// ExifTool and exiv2 read them.
TEST_F(SampleFiles, MalformedFilesGiveNothingOrTheirSoundTime) {
  const std::map<std::string, std::string> readable = {
      {"malformed/nom-exif/testdata/endless_loop.jpg", "2009-05-09 15:42:01 original"},
  };
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::fixtures_dir() / "malformed")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    auto relative = fs::relative(entry.path(), test::fixtures_dir()).string();
    SCOPED_TRACE(relative);
    auto fields = exif::read_fields(entry.path());
    if (fields) {
      EXPECT_LE(fields->size(), 100000u);
    }
    auto got = exif::capture_time_with_source(entry.path());
    auto it = readable.find(relative);
    if (it == readable.end()) {
      EXPECT_FALSE(got.has_value()) << format_time_text(got->time);
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(format_time_text(got->time) + " " + got->label, it->second);
    }
  }
  EXPECT_GT(files, 100u);
}

}  // namespace
}  // namespace tidelark
