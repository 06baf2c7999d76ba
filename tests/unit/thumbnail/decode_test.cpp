// Size rules, resampling, orientation and the decoders of every format.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "thumbnail/decode.hpp"
#include "thumbnail/orientation.hpp"
#include "thumbnail/resample.hpp"
#include "thumbnail_test_util.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test::TempDir;

// Runs sizes, tiny hand-made images and whole encoded pictures through the thumbnail steps and
// compares the results with answers worked out beforehand. Resampling and orientation work on rows
// of plain numbers or letters, so a misplaced pixel can be read off the failure text. The decoder
// tests write their input into a fresh temporary folder, either through ImageMagick or byte by
// byte, decode it with a size rule and then probe colours, sizes or the exact error text. Tests
// with exact_box_size also go through the resampler, while the BMP tests at the end use same_size
// so that every stored pixel keeps its colour. No test depends on another, but ImageMagick and the
// malformed fixtures must be present.
TEST(SizeRule, ExactBoxScalesBothWaysAndKeepsAtLeastOnePixel) {
  // The longer side becomes 120 and the other is rounded to the nearest pixel: 1920x1080 gives
  // 1080 * 120 / 1920 = 67.5, so 68. For 1000x3 the result 0.36 would round to 0, which is why one
  // pixel is the floor.
  const std::pair<Size, Size> cases[] = {
      {{4000, 3000}, {120, 90}}, {{3000, 4000}, {90, 120}}, {{60, 40}, {120, 80}}, {{120, 120}, {120, 120}},
      {{1, 1}, {120, 120}},      {{1000, 1}, {120, 1}},     {{1, 5000}, {1, 120}}, {{5472, 3648}, {120, 80}},
      {{1920, 1080}, {120, 68}}, {{241, 240}, {120, 120}},  {{1000, 3}, {120, 1}}, {{3, 1000}, {1, 120}},
  };
  for (const auto& [source, target] : cases) {
    EXPECT_EQ(exact_box_size(source), target) << source.width << "x" << source.height;
  }
}

TEST(SizeRule, FitBoxOnlyShrinks) {
  // A picture that already fits keeps its size, even when one side equals the box as in 120x50.
  // 128x96 is only just too wide and shrinks by 120/128 to 120x90.
  const std::pair<Size, Size> cases[] = {
      {{60, 40}, {60, 40}}, {{128, 96}, {120, 90}}, {{256, 256}, {120, 120}}, {{120, 50}, {120, 50}}};
  for (const auto& [source, target] : cases) {
    EXPECT_EQ(fit_box_size(source), target) << source.width << "x" << source.height;
  }
}

// Writes each value to all three channels of a picture one row high. Values must lie in 0..255,
// since the cast to a byte would wrap larger ones without notice.
RgbImage gray_row(std::vector<int> values) {
  RgbImage image(static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int c = 0; c < 3; ++c) image.pixels[i * 3 + c] = static_cast<std::uint8_t>(values[i]);
  }
  return image;
}

// Reads only the first byte of each pixel. That is enough for images from gray_row, whose channels
// are equal, but it would not notice channels being mixed up.
std::vector<int> reds(const RgbImage& image) {
  std::vector<int> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) out.push_back(image.pixels[i]);
  return out;
}

TEST(Resample, EachTargetPixelIsTheMeanOfTheAreaItCovers) {
  struct Case {
    std::vector<int> source;
    int target_width;
    std::vector<int> expected;
  };
  // In the second case each target pixel covers 1.5 source pixels: (0 + 90 / 2) / 1.5 = 30 and (90
  // / 2 + 180) / 1.5 = 150. In the third the middle value is 127.5 and must round up to 128.
  const Case cases[] = {
      {{10, 20, 30, 40}, 2, {15, 35}},        // whole pixels
      {{0, 90, 180}, 2, {30, 150}},           // the middle pixel is shared half and half
      {{0, 255}, 3, {0, 128, 255}},           // enlarging: the middle covers a third of each
      {{77}, 4, {77, 77, 77, 77}},            // one pixel stretched
      {{0, 0, 0, 0, 0, 0, 0, 255}, 1, {32}},  // 255 / 8 rounded
      {{200, 100, 50}, 3, {200, 100, 50}},    // same size is a copy
  };
  for (const auto& c : cases) {
    auto out = resample(gray_row(c.source), {c.target_width, 1});
    EXPECT_EQ(reds(out), c.expected);
  }
}

TEST(Resample, RowsAreAveragedLikeColumnsAndChannelsStayApart) {
  // 2 x 3 source: rows red, green, blue; to 1 x 2 the middle row is split.
  RgbImage image(2, 3);
  const Rgb rows[] = {kRed, kGreen, kBlue};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < 3; ++c) image.at(x, y)[c] = static_cast<std::uint8_t>(rows[y][c]);
    }
  }
  auto out = resample(image, {1, 2});
  // The upper target row covers all of the red row and half of the green one, 1.5 rows in total:
  // 255 / 1.5 = 170 red and 127.5 / 1.5 = 85 green. The lower row mirrors this with blue.
  EXPECT_EQ(show({out.at(0, 0)[0], out.at(0, 0)[1], out.at(0, 0)[2]}), show({170, 85, 0}));
  EXPECT_EQ(show({out.at(0, 1)[0], out.at(0, 1)[1], out.at(0, 1)[2]}), show({0, 85, 170}));
}

// Spans and skipped rows must give exactly what full rows padded with black
// give, for shrinking, enlarging and spans cut by either edge.
TEST(Resample, SpansAndSkippedRowsEqualRowsPaddedWithBlack) {
  struct Case {
    Size source, target;
    // The span starts at column `left`, which may be negative, and may run past the right edge.
    // With left -5 and count 12 only columns 0 to 6 are inside; with left 60 in a picture 50 wide
    // none are, yet the row still counts as pushed.
    int skip, left, count, rows;
  };
  const Case cases[] = {
      {{50, 40}, {7, 5}, 9, 13, 20, 11},  {{50, 40}, {120, 90}, 0, 0, 50, 40}, {{50, 40}, {9, 9}, 3, -5, 12, 6},
      {{50, 40}, {9, 9}, 30, 44, 20, 20}, {{50, 40}, {3, 2}, 39, 60, 5, 1},    {{3, 2}, {120, 80}, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + " " + std::to_string(c.left) + " " + std::to_string(c.count));
    std::vector<std::uint8_t> span(static_cast<std::size_t>(c.count) * 3);
    // 37 is odd, so the values repeat only after 256 bytes. The longest span here has 150, so all
    // its bytes differ and a shift by one pixel or a swapped channel changes the result.
    for (std::size_t i = 0; i < span.size(); ++i) span[i] = static_cast<std::uint8_t>(37 * i + 11);
    // This reference picture has to start out black, because pixels outside the spans are never
    // written to it.
    RgbImage padded(c.source.width, c.source.height);
    AreaResampler sparse(c.source, c.target);
    // The skipped rows must be announced before the first push, since push_span is given no row
    // number and each call stands for the next row down.
    sparse.skip_rows(c.skip);
    // Stops at the bottom edge: skip 30 with 20 rows in a picture 40 high pushes just 10. Where
    // rows remain after the last push, as in the first case, nothing announces them and finish()
    // has to count them as black.
    for (int y = c.skip; y < c.skip + c.rows && y < c.source.height; ++y) {
      sparse.push_span(span.data(), 3, c.left, c.count);
      for (int i = 0; i < c.count; ++i) {
        const int x = c.left + i;
        // The reference clips the span by hand here, while the resampler gets the unclipped span
        // and has to reach the same result itself.
        if (x >= 0 && x < c.source.width) std::copy_n(span.data() + i * 3, 3, padded.at(x, y));
      }
    }
    EXPECT_EQ(sparse.finish().pixels, resample(padded, c.target).pixels);
  }
}

// A 3 x 2 picture whose pixels are the letters A..F (as red values).
TEST(Orientation, EachValueTurnsThePictureUpright) {
  // gray_row returns 6 x 1 pixels, and the next two lines relabel them as 3 x 2. This works
  // because rows lie one after another without gaps and the number of pixels stays the same.
  RgbImage image = gray_row({'A', 'B', 'C', 'D', 'E', 'F'});
  image.width = 3;
  image.height = 2;
  // Values 5 to 8 swap width and height, so three columns become three rows. With 6 the left
  // column, read from the bottom up as D, A, becomes the top row, which is a clockwise quarter
  // turn. 0 and 9 lie outside the defined values 1 to 8 and leave the picture as it is.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {1, {"ABC", "DEF"}},     {2, {"CBA", "FED"}},     {3, {"FED", "CBA"}},     {4, {"DEF", "ABC"}},
      {5, {"AD", "BE", "CF"}}, {6, {"DA", "EB", "FC"}}, {7, {"FC", "EB", "DA"}}, {8, {"CF", "BE", "AD"}},
      {0, {"ABC", "DEF"}},     {9, {"ABC", "DEF"}},
  };
  for (const auto& [orientation, expected] : cases) {
    auto out = apply_orientation(image, orientation);
    std::vector<std::string> rows;
    // Walks the size the result reports, so a width and height that were not swapped show up as a
    // wrong number or length of rows.
    for (int y = 0; y < out.height; ++y) {
      std::string row;
      for (int x = 0; x < out.width; ++x) row += static_cast<char>(out.at(x, y)[0]);
      rows.push_back(row);
    }
    EXPECT_EQ(rows, expected) << "orientation " << orientation;
  }
}

exif::Field field(std::uint16_t tag, exif::Group group, exif::Type type, std::vector<std::uint64_t> numbers) {
  exif::Field f;
  f.tag = tag;
  f.group = group;
  f.type = type;
  // The count has to be taken before the next line moves the vector away.
  f.count = numbers.size();
  f.numbers = std::move(numbers);
  return f;
}

TEST(Orientation, TakenFromTheFirstShortOrientationFieldOfTheTiffTags) {
  using exif::Group;
  using exif::Type;
  const auto orientation = [](int v) { return field(0x0112, Group::Tiff, Type::Short, {std::uint64_t(v)}); };
  // A field counts only if tag, group and type all match; a field of the Exif group or of type
  // Long is passed over and the search goes on to the next one. Without a usable value the answer
  // is 1, upright. With several numbers the first wins, and 12 comes back unchanged, so range
  // checking is left to apply_orientation.
  const std::pair<std::vector<exif::Field>, int> cases[] = {
      {{}, 1},
      {{orientation(6)}, 6},
      {{field(0x010f, Group::Tiff, Type::Ascii, {}), orientation(8)}, 8},
      {{orientation(6), orientation(3)}, 6},
      {{field(0x0112, Group::Exif, Type::Short, {6}), orientation(3)}, 3},
      {{field(0x0112, Group::Tiff, Type::Long, {6}), orientation(5)}, 5},
      {{field(0x0112, Group::Tiff, Type::Short, {})}, 1},
      {{field(0x0112, Group::Tiff, Type::Short, {7, 2})}, 7},
      {{orientation(12)}, 12},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(orientation_from_fields(cases[i].first), cases[i].second) << "case " << i;
  }
}

// Decoding our quadrant picture in every format and layout: the size rule,
// channel order and row order must all come out right.
TEST(Decoders, EveryFormatAndLayoutGivesTheQuadrantsInPlace) {
  TempDir dir;
  struct Case {
    const char* file;
    std::vector<std::string> options;
    // Passed to near() as the allowed difference: 0 for lossless storage, more where compression
    // or fewer bits change colours. A negative value marks the gray picture, which has its own
    // expectations.
    int tolerance;
  };
  const Case cases[] = {
      {"baseline.jpg", {"-quality", "95"}, 40},
      {"progressive.jpg", {"-interlace", "Plane"}, 40},
      {"gray.jpg", {"-colorspace", "Gray"}, -1},
      {"cmyk.jpg", {"-colorspace", "CMYK"}, 50},
      {"rgb.png", {}, 0},
      {"rgba.png", {"-alpha", "on", "PNG32:"}, 0},
      {"deep.png", {"-depth", "16"}, 0},
      {"palette.png", {"PNG8:"}, 0},
      {"interlaced.png", {"-interlace", "PNG"}, 0},
      {"lossless.webp", {"-define", "webp:lossless=true"}, 0},
      {"lossy.webp", {"-quality", "90"}, 40},
      {"plain.gif", {}, 0},
      {"interlaced.gif", {"-interlace", "GIF"}, 0},
      {"rgb24.bmp", {"-type", "TrueColor"}, 0},
      {"bgra32.bmp", {"-alpha", "on", "-type", "TrueColorAlpha"}, 0},
      {"palette8.bmp", {"-type", "Palette"}, 0},
      {"rle8.bmp", {"-type", "Palette", "-compress", "RLE"}, 0},
      {"rgb565.bmp", {"-define", "bmp:subtype=RGB565"}, 8},
      {"os2.bmp", {"BMP2:"}, 0},
      {"top-down.bmp", {"-define", "bmp:top-down=true"}, 0},
      {"plain.tif", {}, 0},
      {"lzw.tif", {"-compress", "LZW"}, 0},
      {"tiled.tiff", {"-define", "tiff:tile-geometry=32x32"}, 0},
      {"deep.tiff", {"-depth", "16"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir / c.file;
    // A "PREFIX:" option is the output format prefix of ImageMagick.
    std::vector<std::string> options;
    std::string prefix;
    // Picks the string to assign to: an option ending in a colon goes to `prefix`, anything else
    // to a newly appended element. Only the chosen branch is evaluated, so a prefix adds no empty
    // option. "-alpha", "on", "PNG32:" gives two options and the output name "PNG32:" plus the
    // path. Options must not be empty, because back() needs a character.
    for (const auto& o : c.options) (o.back() == ':' ? prefix : options.emplace_back()) = o;
    ASSERT_TRUE(make_quadrants(prefix + file.string(), 40, 30, options));
    // extension() includes the dot and decode_image is called without it, so ".jpg" is cut to
    // "jpg".
    auto decoded = decode_image(file, file.extension().string().substr(1), exact_box_size);
    // ASSERT leaves the test on failure, which protects the uses of `decoded` below. The streamed
    // error() is evaluated only when the check fails, so it is never asked of a successful result.
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, 120);
    ASSERT_EQ(decoded->height, 90);
    auto colour = [&](int qx, int qy) {
      // Samples x at 30 or 90 and y at 22 or 67, the middles of the 60 x 45 quadrants. Enlarging
      // and lossy compression blend colours near the borders, so points there would be unreliable.
      const std::uint8_t* p = decoded->at(30 + qx * 60, 22 + qy * 45);
      return Rgb{p[0], p[1], p[2]};
    };
    if (c.tolerance < 0) {  // gray: red becomes its luma, white stays white
      // Pure red has a luma of 76 with the BT.601 weights and 54 with those of BT.709; 65 with a
      // margin of 15 accepts either.
      EXPECT_TRUE(near(colour(0, 0), {65, 65, 65}, 15)) << show(colour(0, 0));
      EXPECT_TRUE(near(colour(1, 1), kWhite, 10)) << show(colour(1, 1));
      continue;
    }
    // Indexed row first, as expected[qy][qx], whereas colour() takes the column first.
    const Rgb expected[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (int qy = 0; qy < 2; ++qy) {
      for (int qx = 0; qx < 2; ++qx) {
        EXPECT_TRUE(near(colour(qx, qy), expected[qy][qx], c.tolerance))
            << "quadrant " << qx << "," << qy << " is " << show(colour(qx, qy));
      }
    }
  }
}

// libjpeg can shrink by at most 8 while decoding, which takes 4000x3000 to 500x375. Reaching
// 120x90 therefore needs a further resampling step, and the test checks the size after both.
TEST(Decoders, JpegIsScaledInTheDctDomainToTheBoxExactly) {
  TempDir dir;
  ASSERT_TRUE(make_quadrants(dir / "big.jpg", 4000, 3000));
  auto decoded = decode_jpeg(dir / "big.jpg", exact_box_size);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 120);
  EXPECT_EQ(decoded->height, 90);
  EXPECT_TRUE(near(Rgb{decoded->at(100, 80)[0], decoded->at(100, 80)[1], decoded->at(100, 80)[2]}, kWhite));
}

TEST(Decoders, TiffRowsComeAsStoredWhateverItsOrientationTag) {
  // The EXIF step turns TIFFs by their Orientation tag; the decoder must not
  // turn them a second time.
  TempDir dir;
  ASSERT_TRUE(make_quadrants(dir / "turned.tif", 40, 30, {"-orient", "RightTop"}));
  // Confirms that the tag really reached the file. Without it the test would pass on an ordinary
  // TIFF and prove nothing.
  auto r = test::run_process({"identify", "-format", "%[orientation]", (dir / "turned.tif").string()});
  ASSERT_EQ(r.out, "RightTop");
  auto decoded = decode_tiff(dir / "turned.tif", exact_box_size);
  ASSERT_TRUE(decoded) << decoded.error();
  // A decoder that turned the picture would return 90 x 120, with the blue bottom-left quadrant at
  // the top left instead of the red one.
  EXPECT_EQ(decoded->width, 120);
  EXPECT_TRUE(near(Rgb{decoded->at(10, 10)[0], decoded->at(10, 10)[1], decoded->at(10, 10)[2]}, kRed, 0));
}

TEST(Decoders, GifTakesTheFirstFrameOnItsScreen) {
  TempDir dir;
  // Two frames: red, then blue; the first one is drawn.
  ASSERT_TRUE(magick({"-size", "20x10", "xc:red", "-size", "20x10", "xc:blue", (dir / "anim.gif").string()}));
  auto decoded = decode_gif(dir / "anim.gif", exact_box_size);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 120);
  EXPECT_EQ(decoded->height, 60);
  EXPECT_TRUE(near(Rgb{decoded->at(60, 30)[0], decoded->at(60, 30)[1], decoded->at(60, 30)[2]}, kRed, 0));
}

// Bitwise CRC-32 as PNG chunks use it. `0u - (crc & 1u)` is all ones when the lowest bit is set
// and zero otherwise, so the polynomial is applied only in the first case. Reading bytes as
// unsigned matters, as a negative char would spread ones over the upper bits. Empty input gives 0.
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the CRC covers type and data but not the length. A
// mistake in either could make a decoder reject the chunk before it reaches the size check under
// test.
std::string png_chunk(const std::string& type, const std::string& data) {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  std::string body = type + data;
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32_of(body));
}

TEST(Decoders, HeadersPromisingHugePicturesAreRefusedBeforeAllocating) {
  TempDir dir;
  // An interlaced PNG needs the whole picture in memory: 20000 x 20000 RGBA is 1.6 GB.
  std::string ihdr = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 6, 0, 0, 1};
  // The width and height bytes 0x4e20 are 20000. The IDAT string needs its explicit length,
  // because a plain literal would end at its first zero byte.
  test::write_file(dir / "huge.png", std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                                         png_chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
                                         png_chunk("IEND", ""));
  auto png = decode_png(dir / "huge.png", exact_box_size);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error(), "image is too large to decode");

  // A BMP header of 30000 x 30000 pixels with no pixel data.
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Pixel data starts after the 14-byte file header and the 40-byte info header, hence 54 here and
  // 40 as the info header's own size.
  bmp[10] = 54;
  bmp[14] = 40;
  // Width and height are little-endian 32-bit fields. 30000 is 0x7530, so 0x30 and 0x75 are
  // written and the upper two bytes stay zero. At 24 bits the picture would take 2.7 GB.
  for (int at : {18, 22}) {
    bmp[at] = static_cast<char>(30000 & 0xff);
    bmp[at + 1] = static_cast<char>(30000 >> 8);
  }
  bmp[26] = 1;
  bmp[28] = 24;
  auto bytes = std::vector<std::uint8_t>(bmp.begin(), bmp.end());
  auto decoded = decode_bmp(std::span<const std::uint8_t>(bytes), exact_box_size);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "image is too large to decode");
}

// Keeps only the low 16 bits, so sizes passed here or to be16 must not exceed 65535. The largest
// in use is 65000.
std::string le16(int v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string be16(int v) { return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}; }

// The JPEG `source` with its frame header claiming width x height.
std::string jpeg_claiming(const std::string& source, int width, int height) {
  std::string out = source;
  // Starts behind the two-byte SOI and steps from segment to segment. The bound keeps both the
  // length bytes and the four size bytes at at + 5 to at + 8 inside the string. If no frame header
  // turns up, the copy is returned unchanged.
  for (std::size_t at = 2; at + 9 < out.size();) {
    const auto marker = static_cast<unsigned char>(out[at + 1]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      // Marker, length and sample precision take five bytes; then comes the height, before the
      // width.
      out.replace(at + 5, 4, be16(height) + be16(width));
      return out;
    }
    // A segment's length includes its own two bytes but not the marker, so 2 is added. Without the
    // unsigned casts a byte of 0x80 or more would turn the step negative.
    at += 2 + ((static_cast<unsigned char>(out[at + 2]) << 8) | static_cast<unsigned char>(out[at + 3]));
  }
  return out;
}

// Headers within the memory limit but past the pixel budget: inflating or
// decoding that many pixels costs seconds, so they are refused before the
// first row. A JPEG is decoded at a reduced size, but one that declares far
// more pixels than its bytes can hold is cut off or broken.
TEST(Decoders, PicturesPastTheBudgetsAreRefusedBeforeTheirRows) {
  TempDir dir;
  ASSERT_TRUE(magick({"-size", "120x90", "plasma:fractal", (dir / "small.jpg").string()}));
  const std::string small_jpeg = test::read_file(dir / "small.jpg");
  const std::string idat = png_chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  auto png = [&](int w, int h) {
    // PNG sizes are 32-bit, so each is written as a zero upper half and a 16-bit lower half. The
    // last byte turns interlacing off, which lets rows be decoded one at a time, unlike in the
    // huge PNG of the previous test.
    const std::string ihdr = be16(0) + be16(w) + be16(0) + be16(h) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + idat + png_chunk("IEND", "");
  };
  auto gif = [](int w, int h) {
    // The frame is as large as the screen, so both places that state a size agree and it is the
    // pixel count that gets the file refused.
    return "GIF89a" + le16(w) + le16(h) + std::string{0, 0, 0} + "\x2c" + le16(0) + le16(0) + le16(w) + le16(h) +
           std::string{0, 2, 2, 0x4c, 0x01, 0} + "\x3b";
  };
  auto bmp = [](int w, int h) {
    std::string b(54, '\0');
    b.replace(0, 2, "BM");
    b[10] = 54;
    b[14] = 40;
    b.replace(18, 2, le16(w));
    b.replace(22, 2, le16(h));
    b[26] = 1;
    b[28] = 24;
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // nullptr: decoded
  };
  // The expected texts show where each file stops. 9000x9000 is 81 MP and passes the size check,
  // failing only once its rows are missing, while 108 MP is refused from the header. The same
  // small JPEG is accepted at 4.3 MP and refused at 4225 MP, since its limit depends on how many
  // bytes it has.
  const Case cases[] = {
      // 108 MP of 8-bit RGB rows: 324 MB if held, but they stream.
      {"budget.png", png(12000, 9000), "image is too large to decode"},
      {"under.png", png(9000, 9000), "Not enough image data"},
      {"budget.gif", gif(11000, 10000), "image is too large to decode"},
      {"budget.bmp", bmp(11000, 10000), "image is too large to decode"},
      {"claims.jpg", jpeg_claiming(small_jpeg, 65000, 65000), "JPEG declares more pixels than its data can hold"},
      // A cut-off camera photo keeps the pixels its bytes can hold.
      {"claims-a-little.jpg", jpeg_claiming(small_jpeg, 2400, 1800), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir / c.name, c.bytes);
    auto decoded = decode_image(dir / c.name, fs::path(c.name).extension().string().substr(1), exact_box_size);
    if (c.error == nullptr) {
      EXPECT_TRUE(decoded) << decoded.error();
      continue;
    }
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Decoders, ContentThatDoesNotMatchTheDecoderIsAnError) {
  TempDir dir;
  ASSERT_TRUE(magick({"-size", "8x8", "xc:red", (dir / "real.png").string()}));
  // The function pointer type also selects the overload: decode_bmp, for one, accepts a path or a
  // span of bytes, and its name alone would be ambiguous.
  const std::pair<Decoded (*)(const fs::path&, SizeRule), const char*> decoders[] = {
      {decode_jpeg, "Not a JPEG file: starts with 0x89 0x50"},
      {decode_webp, "invalid WebP data"},
      {decode_gif, "Data is not in GIF format"},
      {decode_tiff, nullptr},
      {decode_bmp, "not a BMP file"},
  };
  for (const auto& [decode, text] : decoders) {
    auto decoded = decode(dir / "real.png", exact_box_size);
    ASSERT_FALSE(decoded);
    // The TIFF error text is left open; the check below still demands that there is one.
    if (text != nullptr) {
      EXPECT_EQ(decoded.error(), text);
    }
    EXPECT_FALSE(decoded.error().empty());
  }
  // Only real.png was written, so this path does not exist. It checks that a failure to open the
  // file is reported with the system's message.
  auto png = decode_png(dir / "real.jpg", exact_box_size);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error(), "No such file or directory (os error 2)");
}

// A WebP larger than the box is shrunk while it decodes, lossy and lossless.
TEST(Decoders, WebpLargerThanTheBoxKeepsItsQuadrants) {
  TempDir dir;
  for (const char* quality : {"90", "100"}) {
    SCOPED_TRACE(quality);
    const fs::path file = dir / (std::string(quality) + ".webp");
    ASSERT_TRUE(make_quadrants(file, 400, 300, {"-quality", quality}));
    // 400x300 exceeds the box, so both rules must agree on a factor of 0.3 and give 120x90.
    for (SizeRule rule : {exact_box_size, fit_box_size}) {
      auto decoded = decode_image(file, "webp", rule);
      ASSERT_TRUE(decoded) << decoded.error();
      ASSERT_EQ(decoded->width, 120);
      ASSERT_EQ(decoded->height, 90);
      const Rgb expected[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
      for (int q = 0; q < 4; ++q) {
        // q % 2 is the column and q / 2 the row, so q = 2 samples (30, 67), the blue quadrant.
        const std::uint8_t* p = decoded->at(30 + (q % 2) * 60, 22 + (q / 2) * 45);
        EXPECT_TRUE(near({p[0], p[1], p[2]}, expected[q / 2][q % 2], 40)) << "quadrant " << q;
      }
    }
  }
}

// A GIF frame smaller than its logical screen sits at its offset; the rest
// of the screen, plain and interlaced, is black.
TEST(Decoders, GifFrameSitsAtItsOffsetOnTheScreen) {
  TempDir dir;
  for (const char* interlace : {"None", "GIF"}) {
    SCOPED_TRACE(interlace);
    const fs::path file = dir / (std::string(interlace) + ".gif");
    ASSERT_TRUE(
        magick({"-size", "100x80", "xc:red", "-interlace", interlace, "-repage", "400x300+200+150", file.string()}));
    auto decoded = decode_image(file, "gif", exact_box_size);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, 120);
    ASSERT_EQ(decoded->height, 90);
    auto at = [&](int x, int y) { return Rgb{decoded->at(x, y)[0], decoded->at(x, y)[1], decoded->at(x, y)[2]}; };
    // The 400x300 screen shrinks by 0.3, which puts the frame at x 60 to 90 and y 45 to 69. (75,
    // 57) is its middle, and the four points below all lie outside it.
    EXPECT_TRUE(near(at(75, 57), kRed, 0)) << show(at(75, 57));
    for (auto [x, y] : {std::pair{30, 22}, {100, 30}, {30, 80}, {110, 85}}) {
      EXPECT_TRUE(near(at(x, y), {0, 0, 0}, 0)) << x << "," << y << " is " << show(at(x, y));
    }
  }
}

TEST(Decoders, TruncatedFilesFailOrDecodeWithoutHarm) {
  TempDir dir;
  for (const char* name : {"cut.png", "cut.gif", "cut.bmp", "cut.tif", "cut.webp", "cut.jpg"}) {
    SCOPED_TRACE(name);
    // Noise, so the cut falls inside the pixel data.
    ASSERT_TRUE(magick({"-size", "64x48", "xc:gray", "-seed", "7", "+noise", "Random", (dir / name).string()}));
    auto full = test::read_file(dir / name);
    // Two thirds of the file keep the header intact, so the decoder accepts the size and runs out
    // of data later, among the pixels.
    test::write_file(dir / name, full.substr(0, full.size() * 2 / 3));
    const std::string ext = fs::path(name).extension().string().substr(1);
    auto decoded = decode_image(dir / name, ext, exact_box_size);
    if (ext == "jpg") {
      // libjpeg fills what is missing and warns; we keep the picture.
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(decoded->width, 120);
    } else {
      EXPECT_FALSE(decoded);
    }
  }
}

TEST(Decoders, MalformedSamplesNeverCrash) {
  const fs::path root = test::fixtures_dir() / "malformed";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The type is tested first so that file_size() is not asked of a directory.
    if (!entry.is_regular_file() || entry.file_size() > 8 * 1024 * 1024) continue;
    ++files;
    // Every sample goes through every decoder, whatever its own extension. Both refusal and
    // success are fine, but a decoded picture must fit the box.
    for (const char* ext : {"jpg", "png", "webp", "gif", "bmp", "tif"}) {
      auto decoded = decode_image(entry.path(), ext, exact_box_size);
      if (decoded) {
        EXPECT_GE(decoded->width, 1);
        EXPECT_LE(decoded->width, 120);
        EXPECT_LE(decoded->height, 120);
      }
    }
  }
  // Guards against an empty or moved fixture folder, with which the loop would pass without
  // testing anything.
  EXPECT_GT(files, 50);
  // Of bmpsuite's bad files these two cannot be read; a wrong image-size
  // field and broken runs still give what the file holds.
  const fs::path bad = root / "metadata-extractor-images/bmp/bmpsuite/b";
  const std::pair<const char*, const char*> refused[] = {{"badplanes.bmp", "BMP planes must be 1"},
                                                         {"shortfile.bmp", "truncated BMP pixel data"}};
  for (const auto& [name, text] : refused) {
    auto decoded = decode_bmp(bad / name, exact_box_size);
    ASSERT_FALSE(decoded) << name;
    EXPECT_EQ(decoded.error(), text);
  }
}

// A thumbnail decodes the bytes it has already read: the answer must be the
// one the file's own decoder gives, picture or error text, broken files included.
TEST(Decoders, FromMemoryTheAnswersAreTheFilesOwn) {
  TempDir dir;
  std::vector<fs::path> files;
  for (const char* name : {"a.png", "a.gif", "a.bmp", "a.tif", "a.webp", "a.jpg"}) {
    const fs::path whole = dir / name;
    ASSERT_TRUE(magick({"-size", "64x48", "xc:gray", "-seed", "7", "+noise", "Random", whole.string()}));
    const auto bytes = test::read_file(whole);
    const fs::path cut = dir / ("cut-" + std::string(name));
    test::write_file(cut, bytes.substr(0, bytes.size() * 2 / 3));
    files.insert(files.end(), {whole, cut});
  }
  // A file of no bytes gives the memory path an empty span, which must fail with the same text as
  // the file does.
  test::write_file(dir / "empty", "");
  files.push_back(dir / "empty");
  for (const auto& entry : fs::recursive_directory_iterator(test::fixtures_dir() / "malformed")) {
    // The size limit is lower than in the previous test; each file is decoded twelve times here,
    // six formats from two sources.
    if (entry.is_regular_file() && entry.file_size() <= std::uintmax_t{1024} * 1024) files.push_back(entry.path());
  }
  for (const auto& file : files) {
    const std::string content = test::read_file(file);
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    for (const char* ext : {"jpg", "png", "webp", "gif", "bmp", "tif"}) {
      SCOPED_TRACE(file.string() + " as " + ext);
      auto from_file = decode_image(file, ext, exact_box_size);
      auto from_memory = decode_image(std::span<const std::uint8_t>(bytes), file, ext, exact_box_size);
      // When the two disagree exactly one of them holds an error, and the message picks that one;
      // calling error() on the other would be invalid.
      ASSERT_EQ(from_file.has_value(), from_memory.has_value())
          << (from_file ? from_memory.error() : from_file.error());
      if (!from_file) {
        EXPECT_EQ(from_memory.error(), from_file.error());
        continue;
      }
      EXPECT_EQ(from_memory->width, from_file->width);
      EXPECT_EQ(from_memory->height, from_file->height);
      EXPECT_TRUE(from_memory->pixels == from_file->pixels);
    }
  }
}

}  // namespace
}  // namespace tidelark::thumbnail

namespace tidelark::thumbnail {
namespace {

// A bitmap built byte by byte: file header, 40-byte info header, extra
// header bytes (bit masks), palette (B, G, R, 0 each) and pixel data.
std::vector<std::uint8_t> bitmap(int width, int height, int bits, int compression, const std::string& extra,
                                 const std::vector<testing::Rgb>& palette, const std::string& pixels) {
  std::string palette_bytes;
  for (const auto& c : palette) palette_bytes += {char(c[2]), char(c[1]), char(c[0]), 0};
  // Has to follow the order in which the parts are joined below. Twelve bytes of masks and no
  // palette, for example, give 54 + 12 = 66.
  const std::uint32_t offset = 14 + 40 + extra.size() + palette_bytes.size();
  auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string file = "BM" + le32(offset + pixels.size()) + le32(0) + le32(offset);
  // A negative height marks a top-down bitmap and is stored in two's complement, so -2 becomes
  // 0xfffffffe. The real palette size is written because 0 would mean a full table, 16 entries at
  // 4 bits, and pixel data would be taken for colours.
  file += le32(40) + le32(width) + le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) +
          le32(pixels.size()) + le32(2835) + le32(2835) + le32(palette.size()) + le32(0);
  file += extra + palette_bytes + pixels;
  return {file.begin(), file.end()};
}

// A size rule that changes nothing, so no averaging takes place and pixels can be compared
// exactly.
Size same_size(Size s) { return s; }

// Turns each pixel into a letter, with '.' for black. Any colour that is not an exact match
// becomes '?', so blended or slightly wrong values fail the comparison too.
std::vector<std::string> rows_of(const RgbImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      const testing::Rgb c{image.at(x, y)[0], image.at(x, y)[1], image.at(x, y)[2]};
      row += c == testing::kRed           ? 'R'
             : c == testing::kGreen       ? 'G'
             : c == testing::kBlue        ? 'B'
             : c == testing::kWhite       ? 'W'
             : c == testing::Rgb{0, 0, 0} ? '.'
                                          : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The two 24-bit cases share the same 16 bytes: two rows of 6 bytes, each padded to 8. Only the
// sign of the height differs, and it decides whether the first stored row, red and green, is shown
// at the top or at the bottom.
TEST(Bmp, LayoutsBuiltByteByByte) {
  using testing::kBlue;
  using testing::kGreen;
  using testing::kRed;
  using testing::kWhite;
  // The literal begins with a zero byte, so without the explicit 12 the string would be empty.
  const std::string mask565 = std::string("\x00\xf8\x00\x00\xe0\x07\x00\x00\x1f\x00\x00\x00", 12);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::string> expected;  // top row first
  };
  // Run-length data starts with the bottom row. In the 4-bit case a run of 4 with byte 0x01
  // alternates its two halves, giving RBRB; after the end of the line, four literal pixels 1, 0,
  // 1, 0 give BRBR above. The 8-bit case draws one white pixel, moves one right and one up from
  // column 1, and draws green in column 2. Pixels jumped over stay black and do not take palette
  // entry 0, which is red.
  const Case cases[] = {
      {"top-down 24-bit",
       bitmap(2, -2, 24, 0, "", {},
              std::string("\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00", 16)),
       {"RG", "BW"}},
      {"bottom-up 24-bit",
       bitmap(2, 2, 24, 0, "", {}, std::string("\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00", 16)),
       {"BW", "RG"}},
      {"16-bit 565 bit fields", bitmap(2, 1, 16, 3, mask565, {}, std::string("\x00\xf8\x1f\x00", 4)), {"RB"}},
      {"4-bit run lengths: a run, then literal pixels",
       bitmap(4, 2, 4, 2, "", {kRed, kBlue}, std::string("\x04\x01\x00\x00\x00\x04\x10\x10\x00\x01", 10)),
       {"BRBR", "RBRB"}},
      {"8-bit run lengths with a move up and right",
       bitmap(3, 2, 8, 1, "", {kRed, kGreen, kWhite}, std::string("\x01\x02\x00\x02\x01\x01\x01\x01\x00\x01", 10)),
       {"..G", "W.."}},
      {"1-bit palette", bitmap(3, 1, 1, 0, "", {kWhite, kRed}, std::string("\xa0\x00\x00\x00", 4)), {"RWR"}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_bmp(std::span<const std::uint8_t>(c.file), same_size);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    EXPECT_EQ(rows_of(*decoded), c.expected) << c.name;
  }
}

TEST(Bmp, InconsistentHeadersAreRefused) {
  // Several of these files also have too little pixel data: 2x2 at 24 bits needs 16 bytes and gets
  // 8. The header checks must therefore come before the length check, or its text would appear
  // instead. The 4x4 case has a valid header and is short on purpose, with 20 of 4 * 12 = 48
  // bytes. In the last case two bytes of runs stand against eight million pixels.
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {bitmap(0, 2, 24, 0, "", {}, std::string(8, '\0')), "BMP has no pixels"},
      {bitmap(2, 2, 7, 0, "", {}, std::string(8, '\0')), "unsupported BMP bit depth"},
      {bitmap(2, 2, 24, 1, "", {}, std::string(8, '\0')), "BMP compression does not match its depth"},
      {bitmap(2, -2, 8, 1, "", {{0, 0, 0}}, std::string(8, '\0')), "top-down BMP cannot be run-length encoded"},
      {bitmap(2, 2, 24, 3, std::string(12, '\0'), {}, std::string(8, '\0')),
       "BMP bit fields need 16 or 32 bits per pixel"},
      {bitmap(2, 2, 24, 4, "", {}, std::string(8, '\0')), "unsupported BMP compression"},
      {bitmap(4, 4, 24, 0, "", {}, std::string(20, '\0')), "truncated BMP pixel data"},
      {bitmap(8, 1000000, 8, 1, "", {{0, 0, 0}}, std::string("\x00\x01", 2)),
       "BMP run-length data too short for its size"},
  };
  for (const auto& [file, text] : cases) {
    auto decoded = decode_bmp(std::span<const std::uint8_t>(file), same_size);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), text);
  }
}

}  // namespace
}  // namespace tidelark::thumbnail
