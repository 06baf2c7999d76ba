// get_preview: screen-sized pictures in their own folder, real files in a temp home.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/paths.hpp"
#include "support/test_support.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/preview.hpp"
#include "thumbnail_test_util.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test::IsolatedHome;

// Asks get_preview for previews of real files and checks the result on disk: its size, its
// orientation, the folder it lands in, and what comes back for a source that is no picture. Tests
// that expect success go through this helper, which records a failure and carries on with an empty
// string when an error comes back. The broken JPEG calls get_preview directly, because there the
// error is the expected outcome. Tests that touch files create an IsolatedHome first and keep
// their sources in it.
std::string preview_of(const fs::path& file) {
  auto answer = get_preview(file.string());
  EXPECT_TRUE(answer) << answer.error();
  return answer.value_or("");
}

TEST(Preview, SizeFitsTheBoxAndNeverGrows) {
  // The box is 1920 on both sides: 4000x3000 is scaled by 1920/4000 to 1920x1440. Results are
  // rounded and neither side drops below 1: the height of 10000x10 becomes 1.92, so 2, and a
  // source without width answers 1x1.
  const std::pair<Size, Size> cases[] = {
      {{4000, 3000}, {1920, 1440}}, {{3000, 4000}, {1440, 1920}}, {{1920, 1080}, {1920, 1080}},
      {{100, 80}, {100, 80}},       {{10000, 10}, {1920, 2}},     {{0, 5}, {1, 1}},
  };
  for (const auto& [source, want] : cases) {
    EXPECT_EQ(preview_size(source), want) << source.width << "x" << source.height;
  }
}

TEST(Preview, LargePhotoIsScaledUprightAndCachedApartFromThumbnails) {
  IsolatedHome home;
  const fs::path photo = home.home() / "photo.jpg";
  ASSERT_TRUE(make_quadrants(photo, 2600, 2000));
  auto tagged = test::run_process({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", photo.string()});
  ASSERT_EQ(tagged.exit_code, 0) << tagged.err;

  const fs::path cached = preview_of(photo);
  EXPECT_EQ(cached.parent_path(), preview_dir());
  EXPECT_EQ(cached.parent_path().parent_path(), platform::thumbnail_dir());
  const Picture picture = load_jpeg(cached);
  // Orientation 6: stored landscape, shown portrait.
  EXPECT_EQ(picture.width, 1477);
  // Upright, the photo is 2000x2600, so the width is 2000 * 1920 / 2600 = 1476.9, rounded to 1477.
  EXPECT_EQ(picture.height, 1920);
  // The quarter turn clockwise puts the stored left column, red over blue, on top with blue first.
  EXPECT_TRUE(near(picture.quadrant(0, 0), kBlue)) << show(picture.quadrant(0, 0));
  EXPECT_TRUE(near(picture.quadrant(1, 0), kRed)) << show(picture.quadrant(1, 0));

  // The thumbnail is another file; the preview is served again without a rewrite.
  auto thumb = get_thumbnail(photo.string());
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_NE(fs::path(*thumb), cached);
  EXPECT_EQ(load_jpeg(*thumb).height, 120);
  const auto written = fs::last_write_time(cached);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fs::last_write_time(photo, written - std::chrono::seconds(10));
  EXPECT_EQ(preview_of(photo), cached.string());
  EXPECT_EQ(load_jpeg(cached).height, 1920);
}

TEST(Preview, SmallPictureKeepsItsSize) {
  IsolatedHome home;
  const fs::path small = home.home() / "small.png";
  ASSERT_TRUE(make_quadrants(small, 100, 80));
  const Picture picture = load_jpeg(preview_of(small));
  EXPECT_EQ(picture.width, 100);
  EXPECT_EQ(picture.height, 80);
}

TEST(Preview, AfterASwapEachNameShowsItsOwnPicture) {
  IsolatedHome home;
  const fs::path a = home.home() / "a.png";
  const fs::path b = home.home() / "b.png";
  ASSERT_TRUE(make_quadrants(a, 100, 80));
  ASSERT_TRUE(make_quadrants(b, 100, 80));
  // Same size and modified time: only the file's identity tells them apart.
  fs::last_write_time(b, fs::last_write_time(a));
  const std::string cache = preview_of(a);
  ASSERT_EQ(cached_identity(cache), source_identity(a));
  const fs::path swap = home.home() / "swap.png";
  // The swap needs a third name because renaming a straight onto b would replace b.
  fs::rename(a, swap);
  fs::rename(b, a);
  fs::rename(swap, b);
  // The cache path follows the source's name and stays the same, so only the stored identity can
  // show that the content was renewed.
  EXPECT_EQ(preview_of(a), cache);
  EXPECT_EQ(cached_identity(cache), source_identity(a)) << "made again from the file now named a.png";
}

// Kinds our decoder does not read get a picture of screen size too: HEIF
// through libheif, RAW from the largest JPEG it carries, videos a frame.
TEST(Preview, HeifRawAndVideoAreShownAtScreenSize) {
  IsolatedHome home;
  const fs::path quadrants = home.home() / "quadrants.png";
  ASSERT_TRUE(make_quadrants(quadrants, 2600, 2000));
  ASSERT_TRUE(magick({quadrants.string(), "-quality", "90", (home.home() / "made.heic").string()}));
  auto ff = test::run_process({"ffmpeg", "-loglevel", "error", "-loop", "1", "-i", quadrants.string(), "-t", "1", "-r",
                               "5", "-pix_fmt", "yuv420p", (home.home() / "made.mp4").string()});
  ASSERT_EQ(ff.exit_code, 0) << ff.err;
  auto small = test::run_process({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5",
                                  "-t", "1", "-pix_fmt", "yuv420p", (home.home() / "small.mov").string()});
  ASSERT_EQ(small.exit_code, 0) << small.err;
  struct Case {
    fs::path file;
    Size shown;
    bool quadrants;
  };
  const Case cases[] = {
      {home.home() / "made.heic", {1920, 1477}, true},
      {home.home() / "made.mp4", {1920, 1477}, true},
      {home.home() / "small.mov", {320, 240}, false},  // never enlarged
      // A phone photo stored turned: 4032 x 3024 shown upright.
      {test::fixtures_dir() / "real/metadata-extractor-images/heic/IMG_2927.HEIC", {1440, 1920}, false},
      // A phone video stored turned: 568 x 320 shown upright, as its player
      // shows it (rows of that width once made the scaler write past them).
      {test::fixtures_dir() / "real/metadata-extractor-images/mov/with-gps.mov", {320, 568}, false},
      // The largest of its previews, 1620 x 1080, never enlarged.
      {test::fixtures_dir() / "raw/nom-exif/canon-r6.cr3", {1620, 1080}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const std::string cached = preview_of(c.file);
    ASSERT_EQ(fs::path(cached).parent_path(), preview_dir());
    const Picture picture = load_jpeg(cached);
    EXPECT_EQ(picture.width, c.shown.width);
    EXPECT_EQ(picture.height, c.shown.height);
    if (!c.quadrants) continue;
    EXPECT_TRUE(near(picture.quadrant(0, 0), kRed)) << show(picture.quadrant(0, 0));
    EXPECT_TRUE(near(picture.quadrant(1, 1), kWhite)) << show(picture.quadrant(1, 1));
  }
}

// A file whose picture cannot be had answers what its thumbnail answers: a
// HEIC cut short has none, and nothing is written for it.
TEST(Preview, ACutOffHeicAnswersItsThumbnail) {
  IsolatedHome home;
  const std::string heic = test::read_file(test::fixtures_dir() / "real/metadata-extractor-images/heic/IMG_2927.HEIC");
  test::write_file(home.home() / "cut.heic", heic.substr(0, heic.size() / 2));
  EXPECT_EQ(preview_of(home.home() / "cut.heic"), "");
  EXPECT_TRUE(!fs::exists(preview_dir()) || fs::is_empty(preview_dir()));
}

TEST(Preview, OtherKindsAnswerTheirThumbnailOrNothing) {
  IsolatedHome home;
  test::write_file(home.home() / "notes.txt", "not a picture");
  EXPECT_EQ(preview_of(home.home() / "notes.txt"), "");
  test::write_file(home.home() / "broken.jpg", "not a jpeg");
  auto broken = get_preview((home.home() / "broken.jpg").string());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("打开图片失败: ")) << broken.error();
}

}  // namespace
}  // namespace tidelark::thumbnail
