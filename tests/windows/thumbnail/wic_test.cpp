// Thumbnails of the Windows form: WIC decodes each format the right way up
// and in the right colours, and the cache's JPEG (WIC's encoder) carries
// the identity comment that tells a fresh cache file from a stale one.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/windows/wic.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// Made on the build machine by make-pictures before this suite runs.
fs::path pictures() {
  // An unset variable gives an empty path, which the tests that need the pictures turn into a
  // failure before they open a file.
  const char* folder = std::getenv("TIDELARK_TEST_PICTURES");
  return folder != nullptr ? fs::path(folder) : fs::path();
}

// The bound is inclusive and applies to each channel alone: with 40, a 215 passes for an expected
// 255 and a 214 does not. A tolerance of 0 asks for the exact colour.
bool close_to(Rgb a, Rgb b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

// The bytes are widened to int so that the difference in close_to can be negative. The caller
// keeps x and y inside the image.
Rgb at(const RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return {p[0], p[1], p[2]};
}

// WIC's answer when the system has no codec for the file.
constexpr std::string_view kNoCodec = "(os error 0x88982F50)";

TEST(WicDecode, EveryFormatGivesTheQuadrantsInPlace) {
  ASSERT_FALSE(pictures().empty()) << "TIDELARK_TEST_PICTURES is not set";
  struct Case {
    const char* file;
    int tolerance;
  };
  // JPEG is lossy, so its rows allow 40 per channel; the other files have to come back exactly.
  const Case cases[] = {
      {"baseline.jpg", 40},       {"progressive.jpg", 40}, {"rgb.png", 0}, {"rgba.png", 0},  {"palette.png", 0},
      {"plain.gif", 0},           {"plain.tif", 0},        {"lzw.tif", 0}, {"rgb24.bmp", 0}, {"lossless.webp", 0},
      {"large-quadrants.jpg", 40}};
  // Indexed as [qy][qx]: red and green on top, blue and white below. The four differ, so a flip, a
  // rotation or swapped red and blue all show.
  const Rgb expected[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = pictures() / c.file;
    // extension() keeps the dot, so substr(1) turns ".jpg" into "jpg". Each name in the table has
    // an extension; without one substr(1) would throw.
    auto decoded = decode_image(file, file.extension().string().substr(1), exact_box_size);
    // Only a missing codec is passed over. Any other error falls through to the ASSERT and fails
    // the test.
    if (!decoded && decoded.error().find(kNoCodec) != std::string::npos) {
      std::printf("skipped %s: this system has no WIC codec for it (%s)\n", c.file, decoded.error().c_str());
      continue;
    }
    ASSERT_TRUE(decoded) << decoded.error();
    // The size has to be right before pixels are read, since the samples below go as far as x 90
    // and y 67.
    ASSERT_EQ(decoded->width, 120);
    ASSERT_EQ(decoded->height, 90);
    for (int qy = 0; qy < 2; ++qy) {
      for (int qx = 0; qx < 2; ++qx) {
        // The middle of each 60 by 45 quadrant: x is 30 or 90, y is 22 or 67. That is far from the
        // borders, where scaling and JPEG blend the colours.
        const Rgb found = at(*decoded, 30 + qx * 60, 22 + qy * 45);
        EXPECT_TRUE(close_to(found, expected[qy][qx], c.tolerance))
            << "quadrant " << qx << "," << qy << " is " << found[0] << "," << found[1] << "," << found[2];
      }
    }
  }
}

TEST(WicDecode, ALargeJpegIsDecodedAtAReducedSizeWhereTheCodecCan) {
  ASSERT_FALSE(pictures().empty()) << "TIDELARK_TEST_PICTURES is not set";
  const std::string bytes = test::read_file(pictures() / "large-quadrants.jpg");
  // The span only points into bytes, which therefore has to live until the decoding below is done.
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!wic::decodes_reduced(data)) {
    // The quadrants of the whole decode are checked above all the same.
    GTEST_SKIP() << "this system's JPEG codec does not decode at a reduced size (Wine's has no "
                    "IWICBitmapSourceTransform)";
  }
  auto decoded = decode_jpeg(data, exact_box_size);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->width, 120);
  const Rgb expected[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
  for (int qy = 0; qy < 2; ++qy) {
    for (int qx = 0; qx < 2; ++qx)
      EXPECT_TRUE(close_to(at(*decoded, 30 + qx * 60, 22 + qy * 45), expected[qy][qx], 40));
  }
}

TEST(WicDecode, ContentThatIsNoPictureAndEmptyFilesAreErrors) {
  test::TempDir dir;
  // The name says JPEG and the content does not, so the decoder has to fail on the bytes and still
  // give a message.
  test::write_file(dir / "text.jpg", "not a picture at all");
  test::write_file(dir / "empty.png", "");
  for (const char* name : {"text.jpg", "empty.png"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    auto decoded = decode_image(file, file.extension().string().substr(1), exact_box_size);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
  }
  // A missing file comes back as an error result too, not as an exception.
  EXPECT_FALSE(decode_image(dir / "missing.jpg", "jpg", exact_box_size));
}

TEST(WicEncode, TheCacheJpegDecodesBackAndKeepsItsComment) {
  test::TempDir dir;
  RgbImage image(120, 90);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      std::uint8_t* p = image.at(x, y);
      // Columns 0 to 59 are red and 60 to 119 blue, so an encoder that swaps the two channels is
      // caught.
      p[0] = x < 60 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 60 ? 0 : 255;
    }
  }
  const std::string comment = "tidelark identity 12345";
  auto encoded = encode_jpeg(image, comment);
  ASSERT_TRUE(encoded) << encoded.error();
  // The COM segment right after the JFIF header, as the Linux encoder writes it.
  ASSERT_GT(encoded->size(), 100U);
  EXPECT_EQ(encoded->substr(0, 4), std::string("\xFF\xD8\xFF\xE0", 4));
  // The two length bytes count themselves and are big-endian: the 23 characters of the comment
  // give 25, so 00 19. The fixed zero as high byte holds only for comments up to 253 characters.
  EXPECT_NE(encoded->find(std::string("\xFF\xFE", 2) + std::string(1, '\0') + static_cast<char>(comment.size() + 2) +
                          comment),
            std::string::npos);
  auto back =
      decode_jpeg(std::span(reinterpret_cast<const std::uint8_t*>(encoded->data()), encoded->size()), exact_box_size);
  ASSERT_TRUE(back) << back.error();
  // Both samples lie 40 columns from the seam at x 60, where JPEG mixes red and blue.
  EXPECT_TRUE(close_to(at(*back, 20, 45), {255, 0, 0}, 30));
  EXPECT_TRUE(close_to(at(*back, 100, 45), {0, 0, 255}, 30));

  const fs::path cache = dir / "a_v2.jpg";
  auto written = write_thumbnail(cache, image, comment);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, fs::file_size(cache));
  EXPECT_EQ(test::read_file(cache).substr(0, 2), "\xFF\xD8");
  // Nothing but the cache file is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1U);
}

TEST(WicThumbnail, MadeOnceThenFoundFreshAndRemadeWhenTheSourceChanges) {
  ASSERT_FALSE(pictures().empty()) << "TIDELARK_TEST_PICTURES is not set";
  test::TempDir dir;
  // A name outside ASCII: the path text is UTF-8 all the way.
  const fs::path source = dir / L"ph\u00F6to \u65E5\u672C.jpg";
  // A copy in the test's own folder, because the source is overwritten below and the shared
  // pictures must stay as they are.
  fs::copy_file(pictures() / "big.jpg", source);
  auto made = get_thumbnail(source.string());
  ASSERT_TRUE(made) << made.error();
  ASSERT_FALSE(made->empty());
  EXPECT_EQ(lookup(source, *made), Freshness::Fresh);
  auto thumb = decode_jpeg(fs::path(*made), fit_box_size);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->width, 120);
  EXPECT_EQ(thumb->height, 90);
  // The path stays the same and only the content changes, so a cache file judged by the path alone
  // would still pass as fresh.
  fs::copy_file(pictures() / "baseline.jpg", source, fs::copy_options::overwrite_existing);
  // This is asked before the next get_thumbnail, which may write the cache again and so end the
  // stale state.
  EXPECT_EQ(lookup(source, *made), Freshness::Stale);
  auto again = get_thumbnail(source.string());
  ASSERT_TRUE(again) << again.error();
  // The path from the second call is used, so the test does not depend on whether the cache file
  // kept its name.
  EXPECT_EQ(lookup(source, *again), Freshness::Fresh);
}

}  // namespace
}  // namespace tidelark::thumbnail
