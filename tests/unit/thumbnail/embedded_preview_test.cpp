// Thumbnails from the previews files carry: EXIF thumbnails and MPF previews
// written into real JPEGs with exiftool and by hand, and the checks that
// keep a preview of another picture (a cropped or turned photo) from being
// shown.

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/embedded_preview.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail_test_util.hpp"
#include "utils/byte_source.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test::IsolatedHome;

const Rgb kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0}, kBlack{0, 0, 0};

std::string colour(const Rgb& c) {
  return "xc:rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// A w x h picture of four quadrants in the given colours (top-left,
// top-right, bottom-left, bottom-right), framed by black bars of `bar_y`
// rows above and below and `bar_x` columns left and right.
::testing::AssertionResult make_picture(const fs::path& out, int w, int h, const std::array<Rgb, 4>& q, int bar_x = 0,
                                        int bar_y = 0) {
  const std::string half = std::to_string(w / 2) + "x" + std::to_string(h / 2);
  std::vector<std::string> args{"-size",   half,         colour(q[0]), "-size", half,         colour(q[1]),
                                "+append", "(",          "-size",      half,    colour(q[2]), "-size",
                                half,      colour(q[3]), "+append",    ")",     "-append"};
  if (bar_x > 0 || bar_y > 0) {
    args.insert(args.end(), {"-bordercolor", "black", "-border", std::to_string(bar_x) + "x" + std::to_string(bar_y)});
  }
  args.insert(args.end(), {"-quality", "92", out.string()});
  return magick(args);
}

::testing::AssertionResult exiftool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"exiftool", "-q", "-overwrite_original"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = test::run_process(argv);
  if (r.exit_code == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exiftool: " << r.err;
}

const std::array<Rgb, 4> kMain = {kRed, kGreen, kBlue, kWhite};
const std::array<Rgb, 4> kPreview = {kCyan, kMagenta, kYellow, kWhite};

struct Shown {
  Picture picture;
  bool preview_used = false;
};

Shown shown(const fs::path& photo) {
  auto answer = get_thumbnail(photo.string());
  EXPECT_TRUE(answer) << answer.error();
  Shown out;
  if (!answer || answer->empty()) return out;
  out.picture = load_jpeg(*answer);
  // The preview's top-left quadrant is cyan, the picture's red, whichever
  // way the result was turned: look at all four corners' quadrants.
  for (int qx = 0; qx < 2; ++qx) {
    for (int qy = 0; qy < 2; ++qy) out.preview_used |= near(out.picture.quadrant(qx, qy), kCyan);
  }
  return out;
}

TEST(EmbeddedPreview, ExifThumbnailsStandInOnlyForTheSamePicture) {
  struct Case {
    const char* name;
    int main_w, main_h;                  // the photo
    int thumb_w, thumb_h, bar_x, bar_y;  // its EXIF thumbnail: content, then bars around it
    bool used;
    int out_w, out_h;
  };
  const Case cases[] = {
      {"same aspect", 800, 600, 160, 120, 0, 0, true, 120, 90},
      {"letterboxed 16:9 in 4:3", 800, 450, 160, 90, 0, 15, true, 120, 68},
      {"pillarboxed 2:3 in 4:3", 400, 600, 80, 120, 20, 0, true, 80, 120},
      {"cropped to a square, old thumbnail kept", 600, 600, 160, 120, 0, 0, false, 120, 120},
      {"cropped slightly (2 %)", 800, 588, 160, 120, 0, 0, false, 120, 88},
      {"turned by an editor, old thumbnail kept", 600, 800, 160, 120, 0, 0, false, 90, 120},
      {"too small to fill the box", 400, 300, 96, 72, 0, 0, false, 120, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedHome home;
    const fs::path photo = home.home() / "photo.jpg", thumb = home.home() / "thumb.jpg";
    ASSERT_TRUE(make_picture(photo, c.main_w, c.main_h, kMain));
    ASSERT_TRUE(make_picture(thumb, c.thumb_w, c.thumb_h, kPreview, c.bar_x, c.bar_y));
    ASSERT_TRUE(exiftool({"-ThumbnailImage<=" + thumb.string(), photo.string()}));
    const Shown s = shown(photo);
    EXPECT_EQ(s.preview_used, c.used);
    EXPECT_EQ(s.picture.width, c.out_w);
    EXPECT_EQ(s.picture.height, c.out_h);
    // What is shown has the right picture in the right place.
    const auto& expected = c.used ? kPreview : kMain;
    EXPECT_TRUE(near(s.picture.quadrant(0, 0), expected[0])) << show(s.picture.quadrant(0, 0));
    EXPECT_TRUE(near(s.picture.quadrant(1, 1), expected[3])) << show(s.picture.quadrant(1, 1));
  }
}

TEST(EmbeddedPreview, PreviewsAreTurnedLikeThePicture) {
  IsolatedHome home;
  const fs::path photo = home.home() / "photo.jpg", thumb = home.home() / "thumb.jpg";
  ASSERT_TRUE(make_picture(photo, 800, 600, kMain));
  ASSERT_TRUE(make_picture(thumb, 160, 120, kPreview));
  ASSERT_TRUE(exiftool({"-ThumbnailImage<=" + thumb.string(), "-n", "-Orientation=6", photo.string()}));
  const Shown s = shown(photo);
  ASSERT_TRUE(s.preview_used);
  EXPECT_EQ(s.picture.width, 90);
  EXPECT_EQ(s.picture.height, 120);
  // Turned 90 degrees clockwise: the stored bottom-left comes to the top-left.
  EXPECT_TRUE(near(s.picture.quadrant(0, 0), kYellow)) << show(s.picture.quadrant(0, 0));
  EXPECT_TRUE(near(s.picture.quadrant(1, 0), kCyan)) << show(s.picture.quadrant(1, 0));
  EXPECT_TRUE(near(s.picture.quadrant(1, 1), kMagenta)) << show(s.picture.quadrant(1, 1));
}

// A broken preview of a few hundred bytes that declares a huge size would be
// decoded as grey at the cost of a whole picture; the photo itself is shown.
TEST(EmbeddedPreview, APreviewFarSmallerThanItsDeclaredSizeIsSkipped) {
  IsolatedHome home;
  const fs::path photo = home.home() / "photo.jpg", thumb = home.home() / "thumb.jpg";
  ASSERT_TRUE(make_picture(photo, 800, 600, kMain));
  ASSERT_TRUE(make_picture(thumb, 160, 120, kPreview));
  // Same 4:3 aspect, a hundred times the size: 16000x12000 in the frame header.
  std::string bytes = test::read_file(thumb);
  const auto sof = bytes.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  const std::string size{'\x2e', '\xe0', '\x3e', '\x80'};  // height 12000, width 16000
  bytes.replace(sof + 5, 4, size);
  test::write_file(thumb, bytes);
  ASSERT_TRUE(exiftool({"-ThumbnailImage<=" + thumb.string(), photo.string()}));
  const Shown s = shown(photo);
  EXPECT_FALSE(s.preview_used);
  EXPECT_EQ(s.picture.width, 120);
  EXPECT_EQ(s.picture.height, 90);
  EXPECT_TRUE(near(s.picture.quadrant(0, 0), kRed)) << show(s.picture.quadrant(0, 0));
}

// Inserts an MPF segment listing `preview` as a large thumbnail right after
// the SOI of `main`, and appends the preview after the picture's end.
std::string with_mpf_preview(const std::string& main, const std::string& preview) {
  auto le16 = [](std::uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
  auto le32 = [&](std::uint32_t v) {
    return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16));
  };
  // TIFF header, one IFD with one entry (MP Entry, two images of 16 bytes).
  const std::uint32_t ifd = 8, list = ifd + 2 + 12 + 4;
  const std::size_t tiff_size = list + 32;
  const std::size_t segment = 2 + 2 + 4 + tiff_size;
  const std::size_t main_size = main.size() + segment;
  const std::size_t tiff_start = 2 + 4 + 4;  // SOI, marker and length, "MPF\0"
  std::string tiff = "II*" + std::string(1, '\0') + le32(ifd);
  tiff += le16(1) + le16(0xB002) + le16(7) + le32(32) + le32(list) + le32(0);
  tiff += le32(0x20030000) + le32(static_cast<std::uint32_t>(main_size)) + le32(0) + le32(0);
  tiff += le32(0x00010001) + le32(static_cast<std::uint32_t>(preview.size())) +
          le32(static_cast<std::uint32_t>(main_size - tiff_start)) + le32(0);
  const std::uint16_t length = static_cast<std::uint16_t>(segment - 2);
  std::string app2 = "\xff\xe2" + std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xff)} +
                     std::string("MPF\0", 4) + tiff;
  return main.substr(0, 2) + app2 + main.substr(2) + preview;
}

TEST(EmbeddedPreview, TheLargerMpfPreviewOfCameraJpegs) {
  IsolatedHome home;
  const fs::path main = home.home() / "main.jpg", preview = home.home() / "preview.jpg";
  ASSERT_TRUE(make_picture(main, 800, 600, kMain));
  ASSERT_TRUE(make_picture(preview, 640, 480, kPreview));
  const fs::path photo = home.home() / "camera.jpg";
  test::write_file(photo, with_mpf_preview(test::read_file(main), test::read_file(preview)));

  auto file = FileSource::open(photo);
  ASSERT_TRUE(file);
  auto set = find_jpeg_previews(*file);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->main, (Size{800, 600}));
  ASSERT_EQ(set->jpegs.size(), 1u);
  EXPECT_EQ(set->jpegs[0].offset, fs::file_size(photo) - fs::file_size(preview));
  EXPECT_EQ(set->jpegs[0].length, fs::file_size(preview));

  const Shown s = shown(photo);
  EXPECT_TRUE(s.preview_used);
  EXPECT_EQ(s.picture.width, 120);
  EXPECT_EQ(s.picture.height, 90);
}

TEST(EmbeddedPreview, BarsAreCutOnlyAtTheEdges) {
  auto picture = [](int w, int h, int top, int bottom, int left, int right) {
    RgbImage image(w, h);
    for (int y = top; y < h - bottom; ++y) {
      for (int x = left; x < w - right; ++x) {
        std::uint8_t* p = image.at(x, y);
        p[0] = 200;
        p[1] = 120;
        p[2] = 60;
      }
    }
    return image;
  };
  EXPECT_EQ(cut_letterbox(picture(160, 120, 15, 15, 0, 0)), (Crop{0, 15, 160, 90}));
  EXPECT_EQ(cut_letterbox(picture(160, 120, 0, 0, 20, 20)), (Crop{20, 0, 120, 120}));
  EXPECT_EQ(cut_letterbox(picture(160, 120, 0, 0, 0, 0)), (Crop{0, 0, 160, 120}));
  EXPECT_EQ(cut_letterbox(picture(160, 120, 3, 0, 0, 7)), (Crop{0, 3, 153, 117}));
  EXPECT_EQ(cut_letterbox(RgbImage(10, 10)), (Crop{0, 0, 0, 0})) << "all black: nothing left";

  // A dark edge that belongs to the picture stays when the whole preview
  // already has the picture's aspect.
  const RgbImage night = picture(160, 120, 30, 0, 0, 0);
  auto made = thumbnail_from_preview(night, {160, 120}, {4000, 3000}, 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->height, 90);
  EXPECT_TRUE(near({made->at(60, 2)[0], made->at(60, 2)[1], made->at(60, 2)[2]}, kBlack));
}

TEST(EmbeddedPreview, AspectWithinOnePercentOrOnePixel) {
  const std::tuple<Size, Size, bool> cases[] = {
      {{160, 120}, {4000, 3000}, true},  {{160, 107}, {6000, 4000}, true},   {{160, 90}, {6000, 3376}, true},
      {{160, 91}, {6000, 3376}, true},   {{160, 120}, {4000, 2900}, false},  {{120, 160}, {4000, 3000}, false},
      {{160, 120}, {3000, 3000}, false}, {{1920, 1440}, {4000, 3000}, true}, {{1920, 1420}, {4000, 3000}, false},
  };
  for (const auto& [content, main, expected] : cases) {
    EXPECT_EQ(same_aspect(content, main), expected)
        << content.width << "x" << content.height << " for " << main.width << "x" << main.height;
  }
}

}  // namespace
}  // namespace tidelark::thumbnail
