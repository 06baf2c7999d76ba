// get_thumbnail end to end: real files, the real cache folder in a temp home,
// the command table and the dispatcher's worker pool.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "platform/paths.hpp"
#include "support/test_support.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/linux/extractors.hpp"
#include "thumbnail/permits.hpp"
#include "thumbnail_test_util.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;
using test::IsolatedHome;
using test::run_cli;
using test::TempDir;

// A failed request is recorded without ending the test and becomes an empty string. An empty
// string is also the successful answer for a file with no thumbnail, so callers still have to
// check the picture they load.
std::string thumbnail_of(const fs::path& file) {
  auto answer = get_thumbnail(file.string());
  EXPECT_TRUE(answer) << answer.error();
  return answer.value_or("");
}

// Tests compare inodes to tell a served thumbnail from a remade one: a cache hit must keep the
// number, a rewrite must change it. A file that cannot be read by stat yields 0.
ino_t inode_of(const fs::path& file) {
  struct stat info{};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

::testing::AssertionResult set_orientation(const fs::path& file, int orientation) {
  // With -n exiftool takes the orientation as its raw number, and -overwrite_original keeps it
  // from leaving a backup copy beside the file.
  auto r = test::run_process(
      {"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=" + std::to_string(orientation), file.string()});
  if (r.exit_code == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exiftool: " << r.err;
}

// One large picture is copied and tagged once per orientation, and the thumbnail's size and four
// quadrants are compared with what a viewer would show.
TEST(GetThumbnail, LargePhotosComeOutUprightForEveryOrientation) {
  IsolatedHome home;
  ASSERT_TRUE(make_quadrants(home.home() / "photo.jpg", 4000, 3000));
  // Upright quadrants (top-left, top-right, bottom-left, bottom-right) of a
  // picture stored as red, green / blue, white.
  const std::pair<int, std::array<Rgb, 4>> cases[] = {
      {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}},
      {4, {kBlue, kWhite, kRed, kGreen}}, {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
      {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
  };
  for (const auto& [orientation, quadrants] : cases) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    // Each orientation gets a file name of its own, so it also gets its own cache entry and cannot
    // be answered with the previous case's thumbnail.
    const fs::path file = home.home() / ("photo" + std::to_string(orientation) + ".jpg");
    fs::copy_file(home.home() / "photo.jpg", file);
    ASSERT_TRUE(set_orientation(file, orientation));
    const Picture thumb = load_jpeg(thumbnail_of(file));
    // Orientations 5 to 8 swap the axes. 4000 x 3000 scaled by 0.03 gives 120 x 90, while the
    // turned 3000 x 4000 gives 90 x 120.
    EXPECT_EQ(thumb.width, orientation >= 5 ? 90 : 120);
    EXPECT_EQ(thumb.height, orientation >= 5 ? 120 : 90);
    for (int q = 0; q < 4; ++q) {
      // q % 2 is the column and q / 2 the row, so q = 2 reads quadrant (0, 1), the bottom left,
      // matching the order of the table above.
      EXPECT_TRUE(near(thumb.quadrant(q % 2, q / 2), quadrants[q]))
          << "quadrant " << q << " is " << show(thumb.quadrant(q % 2, q / 2));
    }
  }
}

TEST(GetThumbnail, CameraSamplesOfAllEightOrientationsLookAlike) {
  const fs::path dir = test::fixtures_dir() / "real/exifr/test/fixtures/orientation";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  IsolatedHome home;
  // The sample with orientation 1 needs no turning and serves as the reference for the other
  // seven.
  const Picture upright = load_jpeg(thumbnail_of(dir / "f1t.jpg"));
  // A reference that failed to load must stop the test here, because the later comparisons mean
  // nothing against an empty picture.
  ASSERT_GT(upright.width, 0);
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const Picture turned = load_jpeg(thumbnail_of(dir / ("f" + std::to_string(orientation) + "t.jpg")));
    // Both sizes are fatal checks because the loop below indexes the reference with the turned
    // picture's length.
    ASSERT_EQ(turned.width, upright.width);
    ASSERT_EQ(turned.height, upright.height);
    double difference = 0;
    for (std::size_t i = 0; i < turned.pixels.size(); ++i) difference += std::abs(turned.pixels[i] - upright.pixels[i]);
    // This is the mean absolute difference per stored sample. Separately compressed samples cannot
    // match exactly, so a small average is allowed, while a wrongly turned picture would differ
    // over large areas.
    EXPECT_LT(difference / turned.pixels.size(), 12.0);
  }
}

TEST(GetThumbnail, SmallPicturesAreEnlargedToTouchTheBox) {
  IsolatedHome home;
  ASSERT_TRUE(make_quadrants(home.home() / "small.png", 60, 40));
  const Picture thumb = load_jpeg(thumbnail_of(home.home() / "small.png"));
  // 60 x 40 is doubled to 120 x 80: the longer side reaches the 120 pixel box and the ratio is
  // kept.
  EXPECT_EQ(thumb.width, 120);
  EXPECT_EQ(thumb.height, 80);
  EXPECT_TRUE(near(thumb.quadrant(1, 1), kWhite));
}

// libjpeg's standard quantisation tables, scaled for quality 85 (to 30 %).
std::array<int, 64> scaled_table(const std::array<int, 64>& basic) {
  std::array<int, 64> out{};
  // Integer rounding as libjpeg does it: 16 becomes (16 * 30 + 50) / 100 = 5 and 99 becomes 30.
  // The lower bound of 1 matters for small entries, since a quantiser of zero is not valid.
  for (int i = 0; i < 64; ++i) out[i] = std::clamp((basic[i] * 30 + 50) / 100, 1, 255);
  return out;
}

TEST(GetThumbnail, WritesBaselineRgbJpegAtQuality85) {
  IsolatedHome home;
  // The PNG32: prefix makes ImageMagick write an alpha channel, so the check for three components
  // below proves that it is dropped on the way to JPEG.
  ASSERT_TRUE(make_quadrants("PNG32:" + (home.home() / "p.png").string(), 400, 300, {"-alpha", "on"}));
  auto path = thumbnail_of(home.home() / "p.png");
  ASSERT_EQ(fs::path(path).parent_path(), platform::thumbnail_dir());
  const Picture thumb = load_jpeg(path);
  EXPECT_TRUE(thumb.baseline);
  EXPECT_EQ(thumb.components, 3);
  // Stored in natural order by libjpeg's reader.
  const std::array<int, 64> luminance = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  std::array<int, 64> chrominance;
  // Outside its top left 4 x 4 corner the standard chrominance table is 99 throughout, so only
  // that corner is spelled out and copied in.
  chrominance.fill(99);
  const int chroma_top[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
  for (int r = 0; r < 4; ++r) {
    // The full table has eight entries a row: row 1, column 2 lands at index 10 and receives 26.
    for (int c = 0; c < 4; ++c) chrominance[r * 8 + c] = chroma_top[r][c];
  }
  // Fatal, because the next two checks index both tables.
  ASSERT_EQ(thumb.quant_tables.size(), 2u);
  EXPECT_EQ(thumb.quant_tables[0], scaled_table(luminance));
  EXPECT_EQ(thumb.quant_tables[1], scaled_table(chrominance));
  // Nothing else was left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(platform::thumbnail_dir()), fs::directory_iterator()), 2)
      << "the thumbnail and the prune stamp";
}

TEST(GetThumbnail, AnswersAndErrorsThroughTheCommand) {
  IsolatedHome home;
  const fs::path dir = home.home();
  // The PNG: prefix puts PNG data under a .jpg name. The expected error quotes the first two bytes
  // of the PNG signature, which shows that the extension and not the content picks the decoder
  // here.
  ASSERT_TRUE(magick({"-size", "30x20", "xc:red", "PNG:" + (dir / "photo.jpg").string()}));
  ASSERT_TRUE(magick({"-size", "30x20", "xc:red", (dir / "fine.gif").string()}));
  test::write_file(dir / "notes.txt", "text");
  test::write_file(dir / "raw.CR2", "not really raw");
  test::write_file(dir / "README", "no extension");
  // An MPEG transport stream with sound only: no frame to show.
  auto ff = test::run_process({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1",
                               "-f", "mpegts", (dir / "clip.mts").string()});
  ASSERT_EQ(ff.exit_code, 0) << ff.err;

  struct Case {
    std::string file;
    int exit_code;
    std::string answer;  // the result or the error string
  };
  // Still pictures that cannot be opened are errors with exit code 1. Videos, HEIC files and types
  // without a decoder answer an empty string with exit code 0, even when the file is missing.
  const Case cases[] = {
      {"photo.jpg", 1, "打开图片失败: Not a JPEG file: starts with 0x89 0x50"},
      {"missing.png", 1, "打开图片失败: No such file or directory (os error 2)"},
      {"clip.mts", 0, ""},
      {"missing.mp4", 0, ""},
      {"missing.heic", 0, ""},
      {"notes.txt", 0, ""},
      {"raw.CR2", 0, ""},
      {"README", 0, ""},
      {"fine.gif", 0, cache_path((dir / "fine.gif").string()).string()},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.file).string();
    auto r = run_cli("get_thumbnail", Json{{"filePath", path}}.dump());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.file << ": " << r.err;
    // The command line prints both outcomes as a JSON string, the result on standard output and
    // the error on standard error, so the exit code chooses which stream to parse.
    EXPECT_EQ(Json::parse(r.exit_code == 0 ? r.out : r.err), c.answer) << c.file;
  }
  // Without its required key the command is refused while its arguments are read, before any file
  // is touched.
  auto r = run_cli("get_thumbnail", "{}");
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `filePath` for command `get_thumbnail`: command get_thumbnail missing required key filePath");
}

TEST(GetThumbnail, ACacheFolderThatCannotBeWrittenGivesTheCreateError) {
  IsolatedHome home;
  ASSERT_TRUE(magick({"-size", "30x20", "xc:red", (home.home() / "a.png").string()}));
  // Only the parent is created, which leaves the folder's own path free for the regular file
  // written next. Opening anything below a regular file then fails with ENOTDIR, number 20 on
  // Linux.
  fs::create_directories(platform::thumbnail_dir().parent_path());
  test::write_file(platform::thumbnail_dir(), "a file where the folder should be");
  auto answer = get_thumbnail((home.home() / "a.png").string());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "创建缩略图文件失败: Not a directory (os error 20)");
}

// Video and HEIF sources share the box and the cache with still pictures; the upper-case
// extensions used here have to be recognised too.
TEST(GetThumbnail, VideosAndHeifPicturesGoThroughTheirExtractors) {
  IsolatedHome home;
  auto ff = test::run_process({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25",
                               "-t", "2", "-pix_fmt", "yuv420p", (home.home() / "clip.MP4").string()});
  ASSERT_EQ(ff.exit_code, 0) << ff.err;
  const Picture frame = load_jpeg(thumbnail_of(home.home() / "clip.MP4"));
  EXPECT_EQ(frame.width, 120);
  // 1080 * 120 / 1920 is 67.5, which is rounded up to 68.
  EXPECT_EQ(frame.height, 68);
  // The extractor's reads carry the deadline: one already past gives nothing.
  EXPECT_TRUE(video_frame((home.home() / "clip.MP4").string()));
  EXPECT_FALSE(video_frame((home.home() / "clip.MP4").string(), 0ms));

  // libheif reads through a window of the file: layouts of several
  // cameras, one whose EXIF lies at its very end.
  for (const char* name :
       {"metadata-extractor-images/heic/IMG_2927.HEIC", "metadata-extractor-images/heic/Issue 487.heic",
        "metadata-extractor-images/heic/exif-at-eof.heic", "nom-exif/testdata/exif-one-entry.heic"}) {
    const fs::path heic = test::fixtures_dir() / "real" / name;
    ASSERT_TRUE(fs::exists(heic)) << heic;
    const Picture picture = load_jpeg(thumbnail_of(heic));
    // The samples differ in shape, so only the longer side has a fixed length. A shorter side
    // above 60 also rules out a thin strip or a nearly empty picture.
    EXPECT_EQ(std::max(picture.width, picture.height), 120) << name;
    EXPECT_GT(std::min(picture.width, picture.height), 60) << name;
  }
}

// A frame is shown as FFmpeg's own player shows it: turned by the stream's
// display matrix (a legacy rotate=90 tag turns it a quarter counterclockwise),
// and pixels that are not square drawn wider.
TEST(GetThumbnail, VideoFramesAreShapedAndTurnedAsPlayersShowThem) {
  IsolatedHome home;
  const fs::path& dir = home.home();
  ASSERT_TRUE(make_quadrants(dir / "quadrants.png", 160, 90));
  auto ffmpeg = [&](std::vector<std::string> args) {
    // The arguments are taken by value, so the common prefix can be inserted in front of them. -y
    // lets ffmpeg overwrite without asking, which would otherwise wait for input.
    args.insert(args.begin(), {"ffmpeg", "-loglevel", "error", "-y"});
    auto done = test::run_process(args);
    EXPECT_EQ(done.exit_code, 0) << done.err;
  };
  const std::string quadrants = (dir / "quadrants.png").string();
  // -loop repeats the still picture, and one second at five frames a second gives a short clip
  // whose frames all look alike, so it does not matter which one the extractor picks.
  ffmpeg({"-loop", "1", "-i", quadrants, "-t", "1", "-r", "5", "-pix_fmt", "yuv420p", (dir / "plain.mp4").string()});
  // The stream is copied, not encoded again: the pixels stay those of plain.mp4 and only the
  // rotation information differs.
  ffmpeg({"-i", (dir / "plain.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
          (dir / "turned.mp4").string()});
  // setsar=2 marks each pixel as twice as wide as high. The stored 160 x 90 is therefore shown as
  // 320 x 90, which fits the box as 120 x 33.75, rounded to 34.
  ffmpeg({"-loop", "1", "-i", quadrants, "-t", "1", "-r", "5", "-pix_fmt", "yuv420p", "-vf", "setsar=2",
          (dir / "wide.mkv").string()});
  struct Case {
    const char* file;
    Size size;
    Rgb corners[4];  // top left, top right, bottom left, bottom right
  };
  // A quarter turn counterclockwise moves the top right quadrant to the top left, so red, green /
  // blue, white becomes green, white / red, blue and the sides swap.
  const Case cases[] = {
      {"plain.mp4", {120, 68}, {kRed, kGreen, kBlue, kWhite}},
      {"turned.mp4", {68, 120}, {kGreen, kWhite, kRed, kBlue}},
      {"wide.mkv", {120, 34}, {kRed, kGreen, kBlue, kWhite}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Picture frame = load_jpeg(thumbnail_of(dir / c.file));
    ASSERT_EQ(frame.width, c.size.width);
    ASSERT_EQ(frame.height, c.size.height);
    // Samples are taken five pixels in from each edge: in a frame 120 wide these are columns 5 and
    // 114, counting from 0 to 119. That avoids blurred borders and still shows a black margin if
    // one were added.
    const int right = frame.width - 6, bottom = frame.height - 6;
    const std::pair<int, int> at[4] = {{5, 5}, {right, 5}, {5, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(near(frame.at(at[i].first, at[i].second), c.corners[i]))
          << "corner " << i << " is " << show(frame.at(at[i].first, at[i].second));
    }
  }
}

TEST(GetThumbnail, ASecondRequestIsServedFromTheCacheAndRefreshesItsTime) {
  IsolatedHome home;
  const fs::path source = home.home() / "a.png";
  ASSERT_TRUE(magick({"-size", "40x30", "xc:red", source.string()}));
  // Make both look old, the thumbnail newer than its source.
  const auto old = fs::file_time_type::clock::now() - 48h;
  fs::last_write_time(source, old);
  const fs::path cache = thumbnail_of(source);
  // One hour newer than the source makes the thumbnail fresh, and 47 hours of age makes the
  // refreshed time easy to tell from the one set here.
  fs::last_write_time(cache, old + 1h);
  const ino_t made = inode_of(cache);

  const auto before = fs::file_time_type::clock::now();
  EXPECT_EQ(thumbnail_of(source), cache.string());
  EXPECT_EQ(inode_of(cache), made) << "served, not made again";
  // The second of slack allows for file times that are coarser than the clock read above.
  EXPECT_GE(fs::last_write_time(cache), before - 1s);

  // An edit after the thumbnail was made gives a new one.
  ASSERT_TRUE(magick({"-size", "40x30", "xc:blue", source.string()}));
  // The first hit has just moved the thumbnail's time to now, so the edited source is dated ahead
  // of it. Otherwise the two times could be too close to show which is newer.
  fs::last_write_time(source, fs::file_time_type::clock::now() + 1h);
  EXPECT_EQ(thumbnail_of(source), cache.string());
  EXPECT_NE(inode_of(cache), made);
  // (60, 45) is the centre of the 120 x 90 thumbnail, and blue can only come from the edited
  // source.
  EXPECT_TRUE(near(load_jpeg(cache).at(60, 45), kBlue));
}

TEST(GetThumbnail, ClearingThenRequestingMakesFolderAndFileAgain) {
  IsolatedHome home;
  const fs::path source = home.home() / "a.bmp";
  ASSERT_TRUE(magick({"-size", "40x30", "xc:red", source.string()}));
  const std::string args = Json{{"filePath", source.string()}}.dump();
  auto first = run_cli("get_thumbnail", args);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const fs::path cache = Json::parse(first.out).get<std::string>();
  EXPECT_TRUE(fs::exists(cache));
  // The size is printed as a JSON string, hence the quotes and the newline in the comparison.
  EXPECT_NE(run_cli("get_thumbnail_cache_size").out, "\"0 B\"\n");

  EXPECT_EQ(run_cli("clear_thumbnail_cache").exit_code, 0);
  // Clearing removes the folder itself and not just its files, so the next request has to create
  // both.
  EXPECT_FALSE(fs::exists(cache.parent_path()));
  EXPECT_EQ(run_cli("get_thumbnail_cache_size").out, "\"0 B\"\n");

  auto again = run_cli("get_thumbnail", args);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Json::parse(again.out), cache.string());
  EXPECT_EQ(load_jpeg(cache).width, 120);
}

// Two JPEGs of one size and one exact modification time, so that after they
// swap names only the inode tells them apart.
void make_twins(const fs::path& a, const Rgb& a_colour, const fs::path& b, const Rgb& b_colour) {
  auto colour = [](const Rgb& c) {
    return "xc:rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
  };
  // The fatal checks leave only this helper, not the calling test, and they require it to return
  // void.
  ASSERT_TRUE(magick({"-size", "64x48", colour(a_colour), a.string()}));
  ASSERT_TRUE(magick({"-size", "64x48", colour(b_colour), b.string()}));
  // Bytes after the end-of-image marker are ignored by every decoder.
  const auto size = std::max(fs::file_size(a), fs::file_size(b));
  for (const auto& file : {a, b}) {
    // Append mode keeps the picture and adds only the missing bytes; the longer file gets none.
    // The temporary stream closes at the end of the statement, so the times set below are not
    // disturbed by a late write.
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(size - fs::file_size(file), '\0');
  }
  // The odd nanoseconds give the time a fractional part, so the twins agree beyond whole seconds.
  const auto when = fs::file_time_type::clock::now() - 24h + 123456789ns;
  fs::last_write_time(a, when);
  fs::last_write_time(b, when);
}

TEST(GetThumbnail, FilesThatSwappedNamesShowTheirOwnPictures) {
  IsolatedHome home;
  const fs::path a = home.home() / "a.jpg", b = home.home() / "b.jpg", between = home.home() / "swap.tmp";
  make_twins(a, kRed, b, kBlue);
  auto first = make_thumbnail(a.string());
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(near(load_jpeg(first->path).at(60, 45), kRed));
  EXPECT_TRUE(near(load_jpeg(thumbnail_of(b)).at(60, 45), kBlue));

  // Renames keep modification times: only the inode differs now.
  fs::rename(a, between);
  fs::rename(b, a);
  fs::rename(between, b);
  // These two checks establish that size and time cannot reveal the swap; without them the test
  // could pass for the wrong reason.
  ASSERT_EQ(fs::file_size(a), fs::file_size(b));
  ASSERT_EQ(fs::last_write_time(a), fs::last_write_time(b));

  auto swapped = make_thumbnail(a.string());
  ASSERT_TRUE(swapped) << swapped.error();
  // The cache name follows from the source's path alone, so the swap overwrites the same file. The
  // version is what tells a page holding the old picture that the content has changed.
  EXPECT_EQ(swapped->path, first->path) << "same name in the cache";
  EXPECT_TRUE(near(load_jpeg(swapped->path).at(60, 45), kBlue)) << show(load_jpeg(swapped->path).at(60, 45));
  EXPECT_NE(swapped->version, first->version) << "the page gets a new address";
  EXPECT_TRUE(near(load_jpeg(thumbnail_of(b)).at(60, 45), kRed));

  // Asked again with nothing changed: served, same version.
  const ino_t made = inode_of(swapped->path);
  auto again = make_thumbnail(a.string());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->version, swapped->version);
  EXPECT_EQ(inode_of(again->path), made);
}

TEST(GetThumbnail, CacheFilesWithoutTheSourceIdentityAreMadeAgain) {
  IsolatedHome home;
  const fs::path source = home.home() / "a.png";
  ASSERT_TRUE(magick({"-size", "40x30", "xc:red", source.string()}));
  // The old source makes the planted thumbnail newer, so a check of times alone would serve it.
  fs::last_write_time(source, fs::file_time_type::clock::now() - 48h);
  const fs::path cache = cache_path(source.string());
  // A thumbnail as older versions wrote it: a plain JPEG, newer than its source.
  fs::create_directories(cache.parent_path());
  RgbImage green(120, 90);
  // Pixels are three bytes each and i + 1 is the green one. Green differs from the red source, so
  // serving the planted file would be noticed.
  for (std::size_t i = 0; i < green.pixels.size(); i += 3) green.pixels[i + 1] = 255;
  ASSERT_TRUE(write_thumbnail(cache, green));
  // This confirms the premise that a thumbnail written without an identity reports none when read
  // back.
  ASSERT_FALSE(cached_identity(cache));

  EXPECT_EQ(thumbnail_of(source), cache.string());
  EXPECT_TRUE(near(load_jpeg(cache).at(60, 45), kRed));
  // The remade file carries the identity of its source, so the next request can be a hit.
  EXPECT_EQ(cached_identity(cache), source_identity(source));
}

TEST(GetThumbnail, TheCommandAnswersTheVersionWhenAskedFor) {
  IsolatedHome home;
  const fs::path source = home.home() / "a.gif";
  ASSERT_TRUE(magick({"-size", "30x20", "xc:red", source.string()}));
  // withVersion changes the shape of the answer from a plain path to an object holding path and
  // version.
  auto r = run_cli("get_thumbnail", Json{{"filePath", source.string()}, {"withVersion", true}}.dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json answer = Json::parse(r.out);
  ASSERT_TRUE(answer.is_object()) << r.out;
  EXPECT_EQ(answer.at("path"), cache_path(source.string()).string());
  EXPECT_EQ(answer.at("version"), identity_version(*source_identity(source)));
  EXPECT_EQ(answer.at("version").get<std::string>().size(), 16u);

  r = run_cli("get_thumbnail", Json{{"filePath", source.string()}, {"withVersion", false}}.dump());
  EXPECT_EQ(Json::parse(r.out), cache_path(source.string()).string()) << "a plain path, as without the key";
  r = run_cli("get_thumbnail", Json{{"filePath", (home.home() / "notes.txt").string()}, {"withVersion", true}}.dump());
  // notes.txt is not created here. With no thumbnail to give, the object keeps its shape and both
  // strings are empty.
  EXPECT_EQ(Json::parse(r.out), Json({{"path", ""}, {"version", ""}}));
  // A string is not accepted in place of a boolean: the call fails and the message names the
  // offending key.
  r = run_cli("get_thumbnail", Json{{"filePath", source.string()}, {"withVersion", "yes"}}.dump());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("invalid args `withVersion`"), std::string::npos) << r.err;
}

// A thumbnail in the freedesktop cache, as file managers leave them.
fs::path plant_desktop_thumbnail(const fs::path& source, const char* size, long long mtime, const char* colour) {
  // The freedesktop scheme names a thumbnail after the MD5 of the source's file URI. GLib needs an
  // absolute path to build that URI, and both strings it returns are freed below.
  gchar* uri = g_filename_to_uri(source.c_str(), nullptr, nullptr);
  gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
  const fs::path png = platform::user_cache_dir() / "thumbnails" / size / (std::string(md5) + ".png");
  fs::create_directories(png.parent_path());
  // The source's address and modification time are stored as PNG text entries; the time is what
  // decides whether the thumbnail still applies.
  EXPECT_TRUE(magick({"-size", "128x96", std::string("xc:") + colour, "-set", "Thumb::URI", uri, "-set", "Thumb::MTime",
                      std::to_string(mtime), png.string()}));
  g_free(md5);
  g_free(uri);
  return png;
}

TEST(GetThumbnail, UsesTheDesktopThumbnailOnlyWhileItMatchesTheSourceTime) {
  IsolatedHome home;
  struct Case {
    const char* name;
    const char* size;
    long long mtime_offset;
    bool used;
  };
  const Case cases[] = {
      {"normal, current", "normal", 0, true},
      {"large, current", "large", 0, true},
      {"normal, older than the source", "normal", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Size and offset go into the name, giving normal0.txt, large0.txt and normal-1.txt, so the
    // two cases of size normal do not share a source.
    const fs::path source = home.home() / (std::string(c.size) + std::to_string(c.mtime_offset) + ".txt");
    // Text has no decoder, so a picture in the answer can only come from the planted thumbnail,
    // and a rejected one leaves the empty answer.
    test::write_file(source, "a file we cannot decode ourselves");
    struct stat info{};
    ASSERT_EQ(::stat(source.c_str(), &info), 0);
    // The stored time counts whole seconds, so an offset of -1 is the smallest mismatch it can
    // express.
    plant_desktop_thumbnail(source, c.size, static_cast<long long>(info.st_mtime) + c.mtime_offset, "purple");
    auto answer = get_thumbnail(source.string());
    ASSERT_TRUE(answer) << answer.error();
    if (!c.used) {
      EXPECT_EQ(*answer, "");
      continue;
    }
    ASSERT_EQ(*answer, cache_path(source.string()).string());
    const Picture thumb = load_jpeg(*answer);
    EXPECT_EQ(thumb.width, 120) << "128 x 96 fitted into the box";
    EXPECT_EQ(thumb.height, 90);
    EXPECT_TRUE(near(thumb.at(60, 45), {128, 0, 128}));
  }
}

TEST(Permits, WaitersAreAdmittedInArrivalOrder) {
  FifoSemaphore semaphore(1);
  // The single permit is taken first, so every thread started below has to queue.
  semaphore.acquire();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // i is captured by value because the loop changes it while the thread is still waiting.
    threads.emplace_back([&, i] {
      FifoSemaphore::Permit permit(semaphore);
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
    // The next one arrives only once this one is queued.
    while (semaphore.waiting() != i + 1) std::this_thread::yield();
  }
  // This admits the first waiter; each one then passes the permit on when its Permit is destroyed,
  // so the recorded order is the order of admission.
  semaphore.release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(semaphore.waiting(), 0);
}

// A source that is not a regular file (a FIFO that would block an extractor)
// never holds a permit: the permits are held here by hand instead.
TEST(GetThumbnail, WithAllFourPermitsHeldAMissWaitsUntilOneIsReleased) {
  IsolatedHome home;
  const fs::path photo = home.home() / "red.png";
  ASSERT_TRUE(magick({"-size", "20x10", "xc:red", photo.string()}));

  ConfigManager config(home.home() / "config.json");
  AppContext context{config, [](int) {}};
  CommandTable table = make_command_table();
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  {
    // The dispatcher lives in an inner scope so that it is gone before the promise its callback
    // refers to. The held permits are declared after it and so are released first, even on an
    // early exit, which lets a waiting worker go on.
    Dispatcher dispatcher(table, context);
    std::vector<std::unique_ptr<FifoSemaphore::Permit>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<FifoSemaphore::Permit>(thumbnail_permits()));
    dispatcher.call("get_thumbnail", Json{{"filePath", photo.string()}},
                    [&answer](CommandResult r) { answer.set_value(std::move(r)); });
    auto wait_until = [](auto condition) {
      for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
      }
      return false;
    };
    // One waiter means the request has reached the semaphore; checking the future earlier could
    // pass merely because the worker had not started.
    ASSERT_TRUE(wait_until([] { return thumbnail_permits().waiting() == 1; }));
    // Give a wrongly admitted request every chance to finish.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(future.wait_for(0s), std::future_status::timeout) << "a fifth piece of work while four are held";
    // Destroying one Permit frees one place, which is enough for the queued request to finish
    // while three are still held.
    held.pop_back();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    auto r = future.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, cache_path(photo.string()).string());
  }
}

TEST(GetThumbnail, CacheHitsAnswerWhileAllFourPermitsAreHeld) {
  IsolatedHome home;
  const fs::path cached = home.home() / "cached.png";
  ASSERT_TRUE(magick({"-size", "40x30", "xc:blue", cached.string()}));
  // The cache has to be filled before the permits are taken, since this first request needs one
  // itself.
  ASSERT_EQ(thumbnail_of(cached), cache_path(cached.string()).string());

  std::vector<std::unique_ptr<FifoSemaphore::Permit>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<FifoSemaphore::Permit>(thumbnail_permits()));
  auto wait_until = [](auto condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
      if (condition()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };

  // A request that must make its thumbnail waits for a permit ...
  const fs::path uncached = home.home() / "uncached.png";
  ASSERT_TRUE(magick({"-size", "40x30", "xc:lime", uncached.string()}));
  // The async policy gives the call a thread of its own; a deferred call would not start until its
  // result was asked for.
  auto waiting = std::async(std::launch::async, [&] { return get_thumbnail(uncached.string()); });
  ASSERT_TRUE(wait_until([] { return thumbnail_permits().waiting() == 1; }));

  // ... while one whose thumbnail is cached is answered at once.
  auto hit = std::async(std::launch::async, [&] { return get_thumbnail(cached.string()); });
  ASSERT_EQ(hit.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(hit.get().value_or("failed"), cache_path(cached.string()).string());
  // The uncached request is still queued, so the hit was answered without any permit having come
  // free.
  EXPECT_EQ(thumbnail_permits().waiting(), 1);

  // All four permits go back here, and the waiting request can make its thumbnail.
  held.clear();
  ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(waiting.get().value_or("failed"), cache_path(uncached.string()).string());
}
TEST(GetThumbnail, RequestsForTheSameSourceNeverServeAHalfWrittenFile) {
  IsolatedHome home;
  const fs::path source = home.home() / "noise.png";
  // Noise compresses poorly, which makes for a larger thumbnail and more chances to catch a
  // partial write. The fixed seed keeps the picture the same on each run.
  ASSERT_TRUE(magick({"-size", "600x400", "xc:gray", "-seed", "3", "+noise", "Random", source.string()}));
  // A source dated in the future is never fresh: every request writes anew.
  fs::last_write_time(source, fs::file_time_type::clock::now() + 24h);
  const fs::path cache = cache_path(source.string());

  std::atomic<bool> done{false};
  std::atomic<int> checked{0}, broken{0};
  // The reader reopens the path on each round, so it sees whichever file the name refers to at
  // that moment while the writers keep replacing it.
  std::thread reader([&] {
    while (!done) {
      std::ifstream in(cache, std::ios::binary);
      if (!in) continue;  // not made yet
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      ++checked;
      // A whole JPEG starts with the marker FF D8 and ends with FF D9. The length test comes first
      // so that size() - 2 cannot wrap around on an empty or tiny file.
      const bool whole = bytes.size() > 4 && bytes.compare(0, 2, "\xff\xd8") == 0 &&
                         bytes.compare(bytes.size() - 2, 2, "\xff\xd9") == 0;
      if (!whole) ++broken;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&] {
      // Three threads with fifteen requests each make 45 rewrites of one cache file, and each
      // request must still answer the same path.
      for (int i = 0; i < 15; ++i) EXPECT_EQ(get_thumbnail(source.string()).value_or("failed"), cache.string());
    });
  }
  for (auto& w : writers) w.join();
  // The flag is set only after the writers have joined, so the reader watches the whole period of
  // writing.
  done = true;
  reader.join();
  // Without this check the test would also pass if the reader had never managed to open the file.
  EXPECT_GT(checked.load(), 0);
  EXPECT_EQ(broken.load(), 0);
  // Only the finished thumbnail and the prune stamp remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache.parent_path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tidelark::thumbnail
