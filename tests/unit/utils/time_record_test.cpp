// The per-file time record on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_times.hpp"
#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/time_record.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;

std::string show(const std::optional<std::string>& text) { return text.value_or("null"); }

// Sets access and modification time to the same instant. The ASSERT needs a function returning
// void, and a failure only leaves this helper, so the calling test carries on.
void set_mtime(const fs::path& file, std::int64_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A reader that answers for every file, as ExifTool might for a movie.
class FixedReader final : public CaptureTimeReader {
 public:
  // The path is ignored, so the same time and label come back whatever the file holds.
  std::optional<CaptureTime> capture_time_with_source(const fs::path&) const override {
    return CaptureTime{{2001, 2, 3, 4, 5, 6}, "mediacreate"};
  }
  std::optional<LocalDateTime> capture_time(const fs::path&) const override {
    return LocalDateTime{2001, 2, 3, 4, 5, 6};
  }
};

class TimeRecordTest : public ::testing::Test {
 protected:
  // Eight hours ahead of UTC, so a UTC time printed without conversion would not match the
  // expected local text.
  ScopedZone zone_{"Asia/Shanghai"};
  TempDir dir_;
  BuiltinExifReader builtin_;
};

TEST_F(TimeRecordTest, SourcesInOrder) {
  // The two dates differ on purpose: the header says 2024 and the item 2023, so the result shows
  // which one was used.
  const std::string item_movie =
      ftyp("qt  ") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0)) +
                                     quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"}));
  write_file(dir_ / "shot.jpg", jpeg_with_exif(tiff({ifd({exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})})));
  write_file(dir_ / "plain.png", png_signature() + png_ihdr() + png_image());
  write_file(dir_ / "phone.mov", item_movie);
  write_file(dir_ / "phone.mp4", item_movie);
  write_file(dir_ / "header.mp4", ftyp("isom") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0))));
  // A creation time of zero in the header counts as no time, so the expected capture time is null.
  write_file(dir_ / "bare.mov", ftyp("qt  ") + box("moov", mvhd(0, 0)));
  // This must come after the writes, since writing a file updates its modification time.
  for (const char* name : {"shot.jpg", "plain.png", "phone.mov", "phone.mp4", "header.mp4", "bare.mov"}) {
    set_mtime(dir_ / name, 1700000000, 999999999);
  }
  // 1700000000 is 2023-11-14 22:13:20 UTC, plus eight hours; rounding the 999999999 nanoseconds up
  // would end in 21.
  const std::string fs_modified = "2023-11-15 06:13:20";  // fraction dropped, not rounded
  // A marker rather than a time: the loop swaps in the birth time read from the file itself, which
  // the test cannot know beforehand.
  const std::string fs_created = "birth time";

  struct Case {
    std::string name, taken, source, created;
  };
  // The phone files hold the same bytes, yet only the .mov name takes its created date from the
  // movie. bare.mov has no item date and falls back to birth time. In header.mp4, midnight UTC
  // becomes 08:00 local.
  const std::vector<Case> cases = {
      {"shot.jpg", "2023-05-06 07:08:09", "original", fs_created},
      {"plain.png", "null", "null", fs_created},
      {"phone.mov", "2023-05-06 07:08:09", "media", "2023-05-06 07:08:09"},
      {"phone.mp4", "2023-05-06 07:08:09", "media", fs_created},
      {"header.mp4", "2024-01-01 08:00:00", "mvhd", fs_created},
      {"bare.mov", "null", "null", fs_created},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = fill_time_record(dir_ / c.name, builtin_, true);
    EXPECT_EQ(show(record.date_taken), c.taken);
    EXPECT_EQ(show(record.date_taken_source), c.source);
    auto birth = file_time_text(platform::file_status(dir_ / c.name)->created);
    // The temporary directory must be on a file system that records birth times, otherwise the
    // test stops here.
    ASSERT_TRUE(birth.has_value());
    // If both times were equal, a record that mixed up created and modified would still pass.
    EXPECT_NE(*birth, fs_modified);
    EXPECT_EQ(show(record.date_created), c.created == fs_created ? *birth : c.created);
    EXPECT_EQ(show(record.date_modified), fs_modified);
  }
}

TEST_F(TimeRecordTest, TheReadersAnswerBeatsTheMovieHeader) {
  write_file(dir_ / "clip.mp4", ftyp("isom") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0))));
  // Without the reader's answer this header would give 2024-01-01 08:00:00 with the source mvhd.
  auto record = fill_time_record(dir_ / "clip.mp4", FixedReader(), true);
  EXPECT_EQ(show(record.date_taken), "2001-02-03 04:05:06");
  EXPECT_EQ(show(record.date_taken_source), "mediacreate");
}

TEST_F(TimeRecordTest, MissingFileIsAllNull) {
  auto record = fill_time_record(dir_ / "gone.jpg", builtin_, true);
  EXPECT_FALSE(record.date_taken || record.date_taken_source || record.date_created || record.date_modified);
}

TEST(FileStatus, LinksFollowedAndBirthTimeWhereKept) {
  TempDir dir;
  write_file(dir / "target", "12345");
  fs::create_symlink(dir / "target", dir / "link");
  auto status = platform::file_status(dir / "link");
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->regular_file);
  // Five is the length of the target's content, which shows that the size is not that of the link.
  EXPECT_EQ(status->size, 5u);
  EXPECT_TRUE(status->modified.has_value());

  fs::create_directory(dir / "folder");
  // A directory still yields a status, unlike the missing path below, which yields none.
  EXPECT_FALSE(platform::file_status(dir / "folder")->regular_file);
  EXPECT_FALSE(platform::file_status(dir / "missing").has_value());

  // procfs records no birth time: created stays empty, modified does not.
  auto proc = platform::file_status("/proc/self/status");
  ASSERT_TRUE(proc.has_value());
  EXPECT_FALSE(proc->created.has_value());
  EXPECT_TRUE(proc->modified.has_value());
}

}  // namespace
}  // namespace tidelark::test
