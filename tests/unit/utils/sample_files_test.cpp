// The real sample files in tests/fixtures and their expected capture times.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "support/test_support.hpp"
#include "utils/byte_source.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/exif_reader.hpp"
#include "utils/movie_reader.hpp"
#include "utils/time_record.hpp"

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
    ASSERT_TRUE(fs::exists(test::fixtures_dir() / "expected.tsv")) << test::fixtures_dir();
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

// The record's capture time: EXIF first, then the movie boxes.
TEST_F(SampleFiles, TimeRecordAgreesWithEveryRow) {
  BuiltinExifReader reader;
  std::size_t movie_rows = 0;
  for (const auto& row : expected_rows()) {
    SCOPED_TRACE(row.path);
    auto record = fill_time_record(test::fixtures_dir() / row.path, reader, /*old_3gp_utc=*/true);
    EXPECT_EQ(record.date_taken.value_or(""), row.date_taken);
    EXPECT_EQ(record.date_taken_source.value_or(""), row.source);
    EXPECT_TRUE(record.date_modified.has_value());
    if (row.source == "media" || row.source == "mvhd") ++movie_rows;
  }
  EXPECT_GE(movie_rows, 5u);
}

// The built-in reader opens each file once for all sources; a reader that
// merely forwards to it takes the general path, one source at a time. Both
// must fill the same record, also for every sample named as a mov file.
TEST_F(SampleFiles, OneOpenGivesTheSameRecordAsSourceBySource) {
  struct Forwarding final : CaptureTimeReader {
    std::optional<CaptureTime> capture_time_with_source(const fs::path& f) const override {
      return exif::capture_time_with_source(f);
    }
    std::optional<LocalDateTime> capture_time(const fs::path& f) const override { return exif::capture_time(f); }
  };
  test::TempDir dir;
  BuiltinExifReader builtin;
  Forwarding forwarding;
  auto same = [&](const fs::path& file, bool old_3gp_utc) {
    auto a = fill_time_record(file, builtin, old_3gp_utc);
    auto b = fill_time_record(file, forwarding, old_3gp_utc);
    EXPECT_EQ(a.date_taken, b.date_taken);
    EXPECT_EQ(a.date_taken_source, b.date_taken_source);
    EXPECT_EQ(a.date_created, b.date_created);
    EXPECT_EQ(a.date_modified, b.date_modified);
  };
  for (const auto& row : expected_rows()) {
    SCOPED_TRACE(row.path);
    const fs::path file = test::fixtures_dir() / row.path;
    same(file, true);
    same(file, false);
    const fs::path as_mov = dir / "sample.mov";
    fs::copy_file(file, as_mov, fs::copy_options::overwrite_existing);
    same(as_mov, true);
  }
}

TEST_F(SampleFiles, EveryRealFileIsListedInTheTable) {
  auto rows = expected_rows();
  std::set<std::string> listed;
  for (const auto& row : rows) listed.insert(row.path);
  for (const auto& entry : fs::recursive_directory_iterator(test::fixtures_dir() / "real")) {
    if (!entry.is_regular_file()) continue;
    auto relative = fs::relative(entry.path(), test::fixtures_dir()).generic_string();
    EXPECT_TRUE(listed.count(relative)) << relative;
  }
}

// Files that broke other parsers: each read ends quickly, without a crash,
// and gives nothing unless the part that holds the time is sound. Those
// times are the ones ExifTool shows (the truncated-moov fuzz files keep a
// whole movie header at their start).
TEST_F(SampleFiles, MalformedFilesGiveNothingOrTheirSoundTime) {
  const std::string fuzzed = "malformed/metadata-extractor-images/fuzzing/";
  const std::map<std::string, std::string> exif_times = {
      {"malformed/nom-exif/testdata/endless_loop.jpg", "2009-05-09 15:42:01 original"},
  };
  const std::map<std::string, std::string> movie_times = {
      {fuzzed + "crash-1c113d9c63db0db6966d55a5f8235b3f48de1a3b.fuzzed", "2014-03-26 00:20:53 mvhd"},
      {fuzzed + "crash-8dfce4ef8fa52a764e5a825a0e904c6dfa0922fc.fuzzed", "2014-03-26 00:20:53 mvhd"},
      {fuzzed + "crash-9e5cb43bf23f87f4a0c99eca95745538531fa07f.fuzzed", "2014-03-26 00:20:53 mvhd"},
      {fuzzed + "crash-b6450ac5555c56dc4ffb3873bf729f5f0957b6e1.fuzzed", "2014-03-26 00:20:53 mvhd"},
  };
  auto expected = [](const std::map<std::string, std::string>& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string("nothing") : it->second;
  };
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::fixtures_dir() / "malformed")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    auto relative = fs::relative(entry.path(), test::fixtures_dir()).generic_string();
    SCOPED_TRACE(relative);

    auto fields = exif::read_fields(entry.path());
    if (fields) {
      EXPECT_LE(fields->size(), 100000u);
    }
    auto exif_time = exif::capture_time_with_source(entry.path());
    EXPECT_EQ(exif_time ? format_time_text(exif_time->time) + " " + exif_time->label : "nothing",
              expected(exif_times, relative));

    // Whatever its name, every file also goes through the box reader.
    auto source = FileSource::open(entry.path());
    ASSERT_TRUE(source.has_value());
    auto movie_time = movie::capture_time(*source, /*old_3gp_utc=*/false);
    EXPECT_EQ(movie_time ? movie_time->text + " " + movie_time->label : "nothing", expected(movie_times, relative));
  }
  EXPECT_GT(files, 100u);
}

}  // namespace
}  // namespace tidelark
