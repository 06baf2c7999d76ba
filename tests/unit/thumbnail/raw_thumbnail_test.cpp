// Thumbnails of RAW photos come from the JPEG preview they carry, turned by
// the RAW's own orientation; the sensor data is never decoded.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail_test_util.hpp"
#include "unit/utils/media_builders.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test::IsolatedHome;
using test::TempDir;

// A TIFF-based RAW (as NEF lays it out): a small preview in the primary IFD,
// the large one in a SubIFD, orientation `orientation`, sensor bytes after.
std::string tiff_raw(const std::string& small, const std::string& large, int orientation) {
  using namespace test;
  auto make = [&](std::uint32_t small_at, std::uint32_t large_at) {
    TiffIfd large_ifd = ifd({short_value(0x0103, {7}), long_value(0x0111, {large_at}),
                             long_value(0x0117, {static_cast<std::uint32_t>(large.size())})});
    return tiff({ifd({short_value(0x0112, {static_cast<std::uint32_t>(orientation)}), long_value(0x0201, {small_at}),
                      long_value(0x0202, {static_cast<std::uint32_t>(small.size())}), pointer(0x014A, large_ifd)})},
                true);
  };
  const auto size = static_cast<std::uint32_t>(make(0, 0).size());
  return make(size, size + static_cast<std::uint32_t>(small.size())) + small + large + std::string(4096, '\x5a');
}

TEST(RawThumbnail, ComesFromTheLargestPreviewTurnedUpright) {
  IsolatedHome home;
  TempDir dir;
  ASSERT_TRUE(make_quadrants(dir / "large.jpg", 400, 200));
  ASSERT_TRUE(magick({"-size", "80x40", "xc:lime", (dir / "small.jpg").string()}));
  const std::string raw =
      tiff_raw(test::read_file(dir / "small.jpg"), test::read_file(dir / "large.jpg"), /*orientation=*/6);
  for (const char* name : {"photo.nef", "PHOTO.ARW", "photo.dng"}) {
    SCOPED_TRACE(name);
    test::write_file(dir / name, raw);
    auto answer = get_thumbnail((dir / name).string());
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_FALSE(answer->empty());
    Picture picture = load_jpeg(*answer);
    // 400x200 turned a quarter clockwise: 200x400, fitted into the box.
    EXPECT_EQ(picture.width, 60);
    EXPECT_EQ(picture.height, 120);
    // The left column (red over blue) is now the top row, blue first.
    EXPECT_TRUE(near(picture.quadrant(0, 0), kBlue));
    EXPECT_TRUE(near(picture.quadrant(1, 0), kRed));
    EXPECT_TRUE(near(picture.quadrant(0, 1), kWhite));
    EXPECT_TRUE(near(picture.quadrant(1, 1), kGreen));
  }
}

TEST(RawThumbnail, ARawWithoutPreviewGetsNoThumbnail) {
  IsolatedHome home;
  TempDir dir;
  test::write_file(dir / "bare.cr2", test::tiff({test::ifd({test::ascii(0x0132, "2024:01:01 10:00:00")})}, true));
  test::write_file(dir / "text.orf", "not a raw file at all");
  for (const char* name : {"bare.cr2", "text.orf", "missing.raf"}) {
    auto answer = get_thumbnail((dir / name).string());
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_EQ(*answer, "") << name;
  }
}

// A preview whose frame header can be found but that libjpeg refuses (12-bit
// samples) is reported like a photo that cannot be decoded.
TEST(RawThumbnail, APreviewTheDecoderRefusesIsAnOpenError) {
  using namespace test;
  IsolatedHome home;
  TempDir dir;
  const std::string twelve_bit =
      std::string("\xFF\xD8", 2) +
      jpeg_segment(0xC0, std::string("\x0C", 1) + be16(100) + be16(200) + std::string("\x01\x01\x11\x00", 4)) +
      jpeg_segment(0xDA, std::string(6, '\0')) + std::string(64, '\x55') + std::string("\xFF\xD9", 2);
  write_file(dir / "deep.nef", tiff_raw(twelve_bit, twelve_bit, 1));
  auto answer = get_thumbnail((dir / "deep.nef").string());
  ASSERT_FALSE(answer) << *answer;
  EXPECT_TRUE(answer.error().starts_with("打开图片失败: ")) << answer.error();
}

TEST(RawThumbnail, RealCr3Sample) {
  const fs::path sample = test::fixtures_dir() / "raw/nom-exif/canon-r6.cr3";
  if (!fs::exists(sample)) GTEST_SKIP() << "no RAW samples on this machine";
  IsolatedHome home;
  auto answer = get_thumbnail(sample.string());
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_FALSE(answer->empty());
  Picture picture = load_jpeg(*answer);
  // Its PRVW preview is 1620x1080; orientation 1.
  EXPECT_EQ(picture.width, 120);
  EXPECT_EQ(picture.height, 80);
}

}  // namespace
}  // namespace tidelark::thumbnail
