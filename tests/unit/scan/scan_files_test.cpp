// scan_files through the real command-line front door, on real folders.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/folder_scan.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Shanghai is eight hours ahead of UTC, so a time stored as UTC shows a visible shift: midnight
// becomes 08:00:00. Times stored as local text must come through unchanged.
const std::string kZone = "Asia/Shanghai";

// Runs the command with the given environment on top of the pinned zone. A caller that names TZ
// itself, even with an empty optional, keeps its own entry. A failed exit code is reported without
// stopping, and the output is parsed either way.
Json scan(const std::string& folder, const std::map<std::string, std::optional<std::string>>& env = {}) {
  auto merged = env;
  if (!merged.contains("TZ")) merged["TZ"] = kZone;
  auto result = run_cli("scan_files", Json{{"folderPath", folder}}.dump(), merged);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return Json::parse(result.out);
}

// Keeps the order of the records, so comparing the result with a list of names checks the sort as
// well as the contents.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["name"].get<std::string>());
  return out;
}

// Builds a JPEG whose single EXIF entry is the original capture time, given in EXIF's own form
// with colons in the date. The text has a fixed length, so files made this way are equal in size
// until something is appended.
std::string jpeg_taken(const std::string& date_time_original) {
  return jpeg_with_exif(tiff({ifd({exif_ifd({ascii(0x9003, date_time_original)})})}));
}

// Sets the access and modification times alike, with the fraction given apart. Call it after the
// last write to the file, since writing moves the modification time again. The ASSERT leaves just
// this helper on failure; the calling test runs on.
void set_mtime(const fs::path& file, std::int64_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The photos lie in dir_ and the settings file under home_, so writing settings does not add a
// file to the folder being scanned.
class ScanFiles : public ::testing::Test {
 protected:
  IsolatedHome home_;
  TempDir dir_;
};

TEST_F(ScanFiles, ListsOnlyMediaFilesLyingInTheFolder) {
  // The content is no JPEG, yet the file is listed: the extension decides. Its 17 bytes are the
  // size checked at the end.
  write_file(dir_ / "a.JPG", "not really a jpeg");
  write_file(dir_ / "b.txt", "text");
  write_file(dir_ / "c.heif", "heif is not on the list");
  write_file(dir_ / "d.3gp", "nor is 3gp");
  write_file(dir_ / "e", "no extension");
  write_file(dir_ / ".jpg", "a dot file has no extension");
  write_file(dir_ / "g.", "empty extension");
  // A folder with a photo's name must be neither listed nor entered, which the file inside it
  // would reveal.
  fs::create_directory(dir_ / "f.jpg");
  write_file(dir_ / "f.jpg" / "inner.jpg", "sub-folders are not entered");

  Json list = scan(dir_.path().string());
  // ASSERT, because the checks below index the first record.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["name"], "a.JPG");
  EXPECT_EQ(list[0]["ext"], "JPG");
  EXPECT_EQ(list[0]["path"], (dir_ / "a.JPG").string());
  EXPECT_EQ(list[0]["size"], 17);
}

TEST_F(ScanFiles, EveryRecordHasItsKeysInOrder) {
  write_file(dir_ / "plain.png", png_signature() + png_ihdr() + png_image());
  write_file(dir_ / "shot.jpg", jpeg_taken("2023:05:06 07:08:09"));
  // Set after the file is written. Rounding the .9 would give 06:13:21 local time on the 15th; the
  // expected 06:13:20 shows that the fraction is cut off.
  set_mtime(dir_ / "plain.png", 1700000000, 900000000);  // 2023-11-14 22:13:20.9 UTC

  Json list = scan(dir_.path().string());
  ASSERT_EQ(list.size(), 2u);
  // The order can be checked because ordered_json keeps keys as they were read; the plain nlohmann
  // json type would sort them and hide a change.
  const std::vector<std::string> keys = {
      "path",         "name",          "size",       "ext",   "date_taken", "date_taken_source",
      "date_created", "date_modified", "companions", "camera"};
  for (const auto& item : list) {
    std::vector<std::string> got;
    for (const auto& [key, value] : item.items()) got.push_back(key);
    EXPECT_EQ(got, keys);
  }
  // A photo without EXIF keeps its file-system times; the fraction is dropped.
  EXPECT_EQ(list[0]["name"], "plain.png");
  EXPECT_TRUE(list[0]["date_taken"].is_null());
  EXPECT_TRUE(list[0]["date_taken_source"].is_null());
  // The test sets no creation time, so it checks just that there is one.
  EXPECT_TRUE(list[0]["date_created"].is_string());
  EXPECT_EQ(list[0]["date_modified"], "2023-11-15 06:13:20");
  EXPECT_EQ(list[1]["date_taken"], "2023-05-06 07:08:09");
  EXPECT_EQ(list[1]["date_taken_source"], "original");
  EXPECT_EQ(list[1]["companions"], Json::array());
}

TEST_F(ScanFiles, SortsInNaturalNameOrder) {
  // Runs of digits compare as numbers, so IMG_9 comes before IMG_10, and other characters compare
  // by code, which puts "B" and "IMG" before "a". 18446744073709551615 is the largest unsigned
  // 64-bit value; the longer numbers beside it would wrap or tie if digits were converted to that
  // type.
  for (const char* name : {"img.jpg", "IMG_100.jpg", "IMG_10.jpg", "IMG_9.jpg", "clip.mov", "clip.jpg", "B.jpg",
                           "a.jpg", "photo1.jpg", "photo.jpg", "n99999999999999999999999.jpg",
                           "n100000000000000000000000.jpg", "n18446744073709551616.jpg", "n18446744073709551615.jpg"}) {
    write_file(dir_ / name, "x");
  }
  Json list = scan(dir_.path().string());
  EXPECT_EQ(names(list), (std::vector<std::string>{"B.jpg", "IMG_9.jpg", "IMG_10.jpg", "IMG_100.jpg", "a.jpg",
                                                   "clip.jpg", "clip.mov", "img.jpg", "n18446744073709551615.jpg",
                                                   "n18446744073709551616.jpg", "n99999999999999999999999.jpg",
                                                   "n100000000000000000000000.jpg", "photo.jpg", "photo1.jpg"}));
}

// Names equal in natural order ("07" and "7") keep the listing order.
TEST_F(ScanFiles, EqualNamesKeepTheListingOrder) {
  // All five names compare equal because leading zeros do not count, so the sort must be stable to
  // leave them as they were listed.
  const std::vector<std::string> equal = {"x7.jpg", "x07.jpg", "x007.jpg", "x0007.jpg", "x00007.jpg"};
  for (const auto& name : equal) write_file(dir_ / name, "x");
  write_file(dir_ / "x6.jpg", "x");
  write_file(dir_ / "x8.jpg", "x");
  std::vector<std::string> listing = {"x6.jpg"};
  // The order a directory iterator gives is unspecified, so the expected order is read from the
  // folder itself. That works as long as nothing is added or removed between this loop and the
  // scan.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    auto name = entry.path().filename().string();
    // x6.jpg and x8.jpg are left out here because their numbers fix their places at the two ends.
    if (std::find(equal.begin(), equal.end(), name) != equal.end()) listing.push_back(name);
  }
  listing.push_back("x8.jpg");
  EXPECT_EQ(names(scan(dir_.path().string())), listing);
}

// Files are read several at a time; every record must still carry its own
// file's data, in natural order, whatever finishes first.
TEST_F(ScanFiles, ManyFilesKeepTheirOwnTimesAndTheNaturalOrder) {
  constexpr int kFiles = 300;
  std::vector<std::string> expected;
  // Written from the highest number down, so that creation order is the reverse of the expected
  // one.
  for (int i = kFiles; i >= 1; --i) {
    const std::string name = "p" + std::to_string(i) + (i % 3 == 0 ? ".JPG" : ".jpg");
    char taken[32];
    // Minute and second together identify the file, since i = 60 * (i / 60) + i % 60. For i = 125
    // the text is 2020:01:14 05:05:02.
    std::snprintf(taken, sizeof taken, "2020:01:%02d %02d:%02d:%02d", 1 + i % 28, i % 24, i % 60, i / 60);
    // Padding after the picture makes each size tell which file it was.
    write_file(dir_ / name, jpeg_taken(taken) + std::string(static_cast<std::size_t>(i), '\0'));
  }
  for (int i = 1; i <= kFiles; ++i) expected.push_back("p" + std::to_string(i) + (i % 3 == 0 ? ".JPG" : ".jpg"));
  write_file(dir_ / "notes.txt", "not listed");

  Json list = scan(dir_.path().string());
  // The loop below takes the record for file i from position i - 1, so the order has to be right
  // before it starts.
  ASSERT_EQ(names(list), expected);
  // p1.jpg carries one byte of padding; taking it off gives the size that all the pictures share,
  // and file i must then be i bytes larger.
  const auto base_size = fs::file_size(dir_ / "p1.jpg") - 1;
  for (int i = 1; i <= kFiles; ++i) {
    const Json& item = list[static_cast<std::size_t>(i - 1)];
    char taken[32];
    std::snprintf(taken, sizeof taken, "2020-01-%02d %02d:%02d:%02d", 1 + i % 28, i % 24, i % 60, i / 60);
    EXPECT_EQ(item["date_taken"], taken) << item.dump();
    EXPECT_EQ(item["size"], base_size + static_cast<std::uint64_t>(i)) << item.dump();
    EXPECT_EQ(item["path"], (dir_ / expected[static_cast<std::size_t>(i - 1)]).string());
  }
}

// Reads shared among workers (as on a cold disk) give the same records in
// the same order as reads on one thread, equal names included.
TEST_F(ScanFiles, WorkersGiveTheSameListAsOneThread) {
  for (int i = 0; i < 120; ++i) {
    char taken[32];
    // Day and minute together repeat only after 420 files, so the 120 written here all have
    // different times.
    std::snprintf(taken, sizeof taken, "2021:03:%02d 10:%02d:00", 1 + i % 28, i % 60);
    write_file(dir_ / ("f" + std::to_string(i) + ".jpg"),
               jpeg_taken(taken) + std::string(static_cast<std::size_t>(i), '\0'));
  }
  // These three tie in natural order. Their places depend on the listing order, which workers
  // finishing at different moments must not disturb.
  for (const char* name : {"x7.jpg", "x07.jpg", "x007.jpg"}) write_file(dir_ / name, "x");
  // scan_folder runs inside the test process here, so the zone has to be set in this process
  // rather than passed to a command.
  ScopedEnv zone("TZ", kZone);
  // Makes the C library take up the changed TZ; local-time conversions may otherwise go on using
  // the zone loaded earlier.
  tzset();
  // Compares records in the JSON form that file_info_json gives them, so a difference in any field
  // it writes shows up.
  auto as_json = [](const std::vector<FileInfo>& files) {
    Json out = Json::array();
    for (const auto& f : files) out.push_back(Json::parse(file_info_json(f).dump()));
    return out;
  };
  // The run without workers is the reference that the others are measured against.
  const Json one_thread = as_json(scan_folder(dir_.path().string(), {.old_3gp_utc = false, .pacing = {.workers = 0}}));
  // 120 numbered files plus the three equal names. Without this check, lists that all came out
  // empty would also agree with one another.
  ASSERT_EQ(one_thread.size(), 123u);
  for (std::size_t workers : {std::size_t{1}, std::size_t{4}, std::size_t{16}}) {
    // No read counts as quick: everything after the first few goes to the workers.
    const Json shared = as_json(
        scan_folder(dir_.path().string(), {.old_3gp_utc = false, .pacing = {.workers = workers, .slow_read = {}}}));
    EXPECT_EQ(shared, one_thread) << workers << " workers";
  }
  // Quick reads of a large folder: shared too, once enough files remain.
  const Json large = as_json(scan_folder(
      dir_.path().string(),
      {.old_3gp_utc = false,
       .pacing = {.workers = 16, .slow_read = std::chrono::hours(1), .large_folder = 16, .large_workers = 3}}));
  EXPECT_EQ(large, one_thread);
}

TEST_F(ScanFiles, FollowsLinksAndSkipsWhatCannotBeRead) {
  write_file(dir_ / "target.bin", jpeg_taken("2021:02:03 04:05:06"));
  // The extension comes from the link's own name, while the size and capture time come from the
  // file it points to. target.bin itself is not listed.
  fs::create_symlink(dir_ / "target.bin", dir_ / "link.jpg");
  fs::create_symlink(dir_ / "missing.jpg", dir_ / "broken.jpg");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "folder", dir_ / "dirlink.jpg");
  // Opening a pipe for reading normally blocks until someone writes to it, so a scan that opened
  // this one would hang instead of failing.
  ASSERT_EQ(mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);

  Json list = scan(dir_.path().string());
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["name"], "link.jpg");
  EXPECT_EQ(list[0]["size"], fs::file_size(dir_ / "target.bin"));
  EXPECT_EQ(list[0]["date_taken"], "2021-02-03 04:05:06");
}

TEST_F(ScanFiles, FolderThatCannotBeListedGivesAnEmptyList) {
  write_file(dir_ / "file.jpg", "x");
  // Covers a folder that is missing and a file in a folder's place. The scan helper also checks
  // the exit code, so such a path must give a normal empty answer and not an error.
  for (const std::string& folder : {(dir_ / "does-not-exist").string(), (dir_ / "file.jpg").string(), std::string()}) {
    // The exit code is checked inside the helper, where a failure would not say which folder was
    // being scanned.
    SCOPED_TRACE(folder);
    EXPECT_EQ(scan(folder), Json::array());
  }
}

TEST_F(ScanFiles, PathKeepsTheFolderAsGiven) {
  write_file(dir_ / "a.jpg", "x");
  // A slash is added only where the folder does not end in one, and the path is not normalised:
  // "/." stays in it as "/./a.jpg".
  EXPECT_EQ(scan(dir_.path().string() + "/")[0]["path"], dir_.path().string() + "/a.jpg");
  EXPECT_EQ(scan(dir_.path().string() + "/.")[0]["path"], dir_.path().string() + "/./a.jpg");
}

TEST_F(ScanFiles, NamesThatAreNotUtf8AreShownWithReplacementCharacters) {
  // A lone E9 byte followed by a dot is not valid UTF-8. JSON text has to be UTF-8, so that one
  // byte comes out as one replacement character, EF BF BD, in both the name and the path.
  write_file(dir_ / "caf\xE9.jpg", "x");
  Json list = scan(dir_.path().string());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "caf\xEF\xBF\xBD.jpg");
  EXPECT_EQ(list[0]["path"], dir_.path().string() + "/caf\xEF\xBF\xBD.jpg");
}

TEST_F(ScanFiles, MovieTimesAndTheCreatedTimeOfMovFiles) {
  // The media data comes before the moov box, so the reader has to step over it to reach the
  // times. The header says 2024 and the creation-date item 2023, which shows which one was used.
  const std::string movie = ftyp("qt  ") + box("mdat", std::string(100, '\0')) +
                            box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0)) +
                                            quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"}));
  write_file(dir_ / "phone.mov", movie);
  // The same bytes under another extension, so any difference between the two records comes from
  // the extension alone.
  write_file(dir_ / "phone.mp4", movie);
  write_file(dir_ / "header.mp4", ftyp("isom") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0))));

  Json list = scan(dir_.path().string());
  ASSERT_EQ(names(list), (std::vector<std::string>{"header.mp4", "phone.mov", "phone.mp4"}));
  // Midnight UTC in the header, shown eight hours later in the local zone.
  EXPECT_EQ(list[0]["date_taken"], "2024-01-01 08:00:00");
  EXPECT_EQ(list[0]["date_taken_source"], "mvhd");
  // mov: the creation-date item is also the created time.
  EXPECT_EQ(list[1]["date_taken"], "2023-05-06 07:08:09");
  EXPECT_EQ(list[1]["date_taken_source"], "media");
  EXPECT_EQ(list[1]["date_created"], "2023-05-06 07:08:09");
  // mp4: the same item as capture time, the file system's created time.
  EXPECT_EQ(list[2]["date_taken"], "2023-05-06 07:08:09");
  EXPECT_EQ(list[2]["date_taken_source"], "media");
  // The exact value depends on when the test runs, so it is enough that it differs from the item's
  // date.
  EXPECT_NE(list[2]["date_created"], "2023-05-06 07:08:09");
  EXPECT_TRUE(list[2]["date_created"].is_string());
}

TEST_F(ScanFiles, UsesOld3gpUtcFromTheSettings) {
  // The 3gp brand inside the file is what matters; the name ends in .mp4 because .3gp files are
  // not listed.
  write_file(dir_ / "old.mp4", ftyp("3gp5") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0))));
  EXPECT_EQ(scan(dir_.path().string())[0]["date_taken_source"], "mvhd");

  write_file(home_.settings_file(), R"({"old_3gp_utc": false})");
  Json list = scan(dir_.path().string());
  // With the setting off the header's time is taken as local already, so midnight stays midnight
  // instead of becoming 08:00:00, and the source label changes with it.
  EXPECT_EQ(list[0]["date_taken"], "2024-01-01 00:00:00");
  EXPECT_EQ(list[0]["date_taken_source"], "3gp");
}

// unlisted_files says what a folder holds beyond its listing: RAW and heif
// photos that are nobody's companion, and sidecars without a listed file.
// The compact form carries the same records, a column per key: ext is what
// follows the name's last "."; only files with companions are named in that
// column.
TEST_F(ScanFiles, CompactFormHoldsTheSameRecords) {
  write_file(dir_ / "shot.jpg", jpeg_with_exif(tiff({ifd({ascii(0x010f, "Canon"), ascii(0x0110, "Canon EOS R5"),
                                                          exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})})));
  write_file(dir_ / "plain.png", png_signature() + png_ihdr() + png_image());
  write_file(dir_ / "IMG_1.JPG", "x");
  write_file(dir_ / "IMG_1.xmp", "x");
  // Two dots and a byte that is not UTF-8: the extension must be "tif", not "x.tif", and the name
  // must be repaired alike in both forms.
  write_file(dir_ / "caf\xE9.x.tif", "x");
  auto compact = [](const std::string& folder) {
    auto result = run_cli("scan_files", Json{{"folderPath", folder}, {"compact", true}}.dump(), {{"TZ", kZone}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return Json::parse(result.out);
  };
  // Both spellings of the folder are tried because the paths are built from the folder as it was
  // given.
  for (const std::string& folder : {dir_.path().string(), dir_.path().string() + "/"}) {
    const Json full = scan(folder);
    const Json answer = compact(folder);
    // The four photos. IMG_1.xmp goes with IMG_1.JPG and has no record of its own.
    ASSERT_EQ(full.size(), 4u);
    Json rebuilt = Json::array();
    for (std::size_t i = 0; i < answer["path"].size(); i++) {
      const std::string name = answer["name"][i];
      // The keys must stand in the same order as in the full form, because ordered_json compares
      // objects entry by entry in order. The companions start out empty and are filled in
      // afterwards.
      rebuilt.push_back({{"path", answer["path"][i]},
                         {"name", name},
                         {"size", answer["size"][i]},
                         {"ext", name.substr(name.rfind('.') + 1)},
                         {"date_taken", answer["date_taken"][i]},
                         {"date_taken_source", answer["date_taken_source"][i]},
                         {"date_created", answer["date_created"][i]},
                         {"date_modified", answer["date_modified"][i]},
                         {"companions", Json::array()},
                         {"camera", answer["camera"][i]}});
    }
    // Each entry is a pair of row number and list of companions, so rows that are not mentioned
    // keep the empty list.
    for (const auto& entry : answer["companions"]) rebuilt[entry[0].get<std::size_t>()]["companions"] = entry[1];
    EXPECT_EQ(rebuilt, full);
    EXPECT_EQ(answer["companions"].size(), 1u);
  }
  // Asked for the full form, or for nothing, the answer is the list itself.
  auto full = run_cli("scan_files", Json{{"folderPath", dir_.path().string()}, {"compact", false}}.dump());
  EXPECT_TRUE(Json::parse(full.out).is_array());
  // A folder that cannot be listed has empty columns.
  const Json empty = compact((dir_ / "gone").string());
  EXPECT_EQ(empty["path"], Json::array());
  EXPECT_EQ(empty["companions"], Json::array());
}

TEST_F(ScanFiles, UnlistedFilesCountsWhatTheListLeavesOutAndWhy) {
  for (const auto* name : {"IMG_1.JPG", "IMG_1.CR2", "IMG_1.xmp", "IMG_2.CR2", "IMG_3.heif", "lone.xmp", "notes.txt"}) {
    write_file(dir_ / name, "x");
  }
  // Has a RAW extension but is a folder; counting by name alone would make the number of photos
  // one too high.
  fs::create_directory(dir_ / "sub.cr2");
  auto unlisted = [&] {
    auto result = run_cli("unlisted_files", Json{{"folderPath", dir_.path().string()}}.dump());
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return Json::parse(result.out);
  };
  // IMG_1.CR2 and IMG_1.xmp go with IMG_1.JPG; a folder named like a RAW file is no file.
  EXPECT_EQ(unlisted(), (Json{{"photos", 2}, {"sidecars", 1}}));
  // Listed RAW photos take their sidecars; a sidecar of nothing stays out.
  write_file(dir_ / "IMG_2.xmp", "x");
  write_file(home_.settings_file(), R"({"include_raw_files": true})");
  // IMG_2.CR2 and IMG_3.heif are now listed themselves, and the new IMG_2.xmp goes with the first.
  // That leaves lone.xmp.
  EXPECT_EQ(unlisted(), (Json{{"photos", 0}, {"sidecars", 1}}));
  // Without companions every RAW twin and sidecar is counted.
  write_file(home_.settings_file(), R"({"keep_companions": false})");
  EXPECT_EQ(unlisted(), (Json{{"photos", 3}, {"sidecars", 3}}));
  // Compared as raw text, so this also fixes the key order, the lack of spaces and the closing
  // newline.
  EXPECT_EQ(run_cli("unlisted_files", Json{{"folderPath", (dir_ / "gone").string()}}.dump()).out,
            R"({"photos":0,"sidecars":0})"
            "\n");
}

// RAW photos (and heif, hif, avif) are listed only with include_raw_files,
// each with the capture time its own container holds; sidecars never are.
TEST_F(ScanFiles, ListsRawPhotosOnlyWhenTheSettingSaysSo) {
  const std::string exif_block = tiff({ifd({exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})}, true);
  write_file(dir_ / "a.JPG", jpeg_taken("2022:01:01 01:01:01"));
  // CR3's CMT2 box holds the Exif IFD as its first IFD.
  write_file(dir_ / "b.CR3", cr3("", tiff({ifd({ascii(0x9003, "2023:05:06 07:08:09")})}, true)));
  write_file(dir_ / "c.orf", with_magic(exif_block, "RO"));
  // This container carries its EXIF data inside an embedded JPEG. The year differs from its
  // neighbours, so a time taken from the wrong file would show.
  write_file(dir_ / "d.raf", raf(jpeg_taken("2021:02:03 04:05:06")));
  // Has just the general date tag 0x0132 and no original capture time, hence the source "datetime"
  // expected below.
  write_file(dir_ / "e.heif", heif_with_exif(tiff({ifd({ascii(0x0132, "2020:10:10 10:10:10")})})));
  // A RAW file that cannot be read as one must still be listed, with a null capture time and its
  // file-system times.
  write_file(dir_ / "f.nef", "a RAW file that holds no time");
  write_file(dir_ / "a.xmp", "<x:xmpmeta/>");
  write_file(dir_ / "g.m4v", "not listed either way");

  Json plain = scan(dir_.path().string());
  EXPECT_EQ(names(plain), std::vector<std::string>{"a.JPG"});

  write_file(home_.settings_file(), R"({"include_raw_files": true})");
  Json list = scan(dir_.path().string());
  ASSERT_EQ(names(list), (std::vector<std::string>{"a.JPG", "b.CR3", "c.orf", "d.raf", "e.heif", "f.nef"}));
  const std::vector<std::pair<std::string, std::string>> taken = {{"2022-01-01 01:01:01", "original"},
                                                                  {"2023-05-06 07:08:09", "original"},
                                                                  {"2023-05-06 07:08:09", "original"},
                                                                  {"2021-02-03 04:05:06", "original"},
                                                                  {"2020-10-10 10:10:10", "datetime"}};
  // Covers the first five records; f.nef comes last in the list and is checked on its own.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(list[i]["date_taken"], taken[i].first) << list[i]["name"];
    EXPECT_EQ(list[i]["date_taken_source"], taken[i].second) << list[i]["name"];
  }
  EXPECT_TRUE(list[5]["date_taken"].is_null());
  EXPECT_TRUE(list[5]["date_modified"].is_string());
  EXPECT_EQ(list[1]["ext"], "CR3");
}

TEST_F(ScanFiles, NeverStartsExifToolWhateverTheSettingsSay) {
  const fs::path marker = dir_ / "exiftool-ran";
  const fs::path fake = home_.home() / "fake-exiftool";
  write_file(fake, "#!/bin/sh\ntouch '" + marker.string() + "'\necho 1999:01:01 00:00:00\n");
  // It must be executable, or the missing marker would prove nothing: a start could have been
  // tried and failed.
  fs::permissions(fake, fs::perms::owner_all);
  // Built through Json rather than as a literal so that the path is quoted correctly.
  write_file(home_.settings_file(), Json{{"exif_provider", "exiftool"}, {"exiftool_path", fake.string()}}.dump());
  write_file(dir_ / "shot.jpg", jpeg_taken("2023:05:06 07:08:09"));

  Json list = scan(dir_.path().string());
  EXPECT_EQ(list[0]["date_taken"], "2023-05-06 07:08:09");
  EXPECT_EQ(list[0]["date_taken_source"], "original");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ScanFiles, ArgumentFaults) {
  struct Case {
    // An empty optional stands for a command given no arguments, as opposed to arguments that lack
    // the key.
    std::optional<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::nullopt,
       "invalid args `folderPath` for command `scan_files`: command scan_files missing required key "
       "folderPath"},
      {R"({"folderPath": 5})",
       "invalid args `folderPath` for command `scan_files`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto result = run_cli("scan_files", c.args);
    EXPECT_EQ(result.exit_code, 1);
    // The error output is itself a JSON string, so it is parsed before comparing. The wording is
    // matched in full, which means a change to the message must be made here too.
    EXPECT_EQ(Json::parse(result.err), c.error);
  }
}

}  // namespace
}  // namespace tidelark::test
