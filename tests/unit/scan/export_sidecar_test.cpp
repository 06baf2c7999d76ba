// Export sidecars and cameras: which JSON file belongs to which photo, what
// its time reads, and what scan_files makes of both on real folders.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/camera.hpp"
#include "utils/export_sidecar.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// 2020-01-01 12:00:00 UTC, 20:00 in Shanghai.
const std::string kSidecar = R"({"title": "x", "photoTakenTime": {"timestamp": "1577880000", "formatted": "..."}})";

// Runs the real command and parses what it prints. The zone is pinned because sidecar timestamps
// are UTC seconds that the scan turns into local text; with the machine's own zone the expected
// strings would vary. The exit code gets an EXPECT since ASSERT cannot be used in a function that
// returns a value, so a failed run still goes on to the parse, which throws if the output is not
// JSON.
Json scan(const fs::path& folder) {
  auto result = run_cli("scan_files", Json{{"folderPath", folder.string()}}.dump(), {{"TZ", "Asia/Shanghai"}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return Json::parse(result.out);
}

// Looks a record up by name, so the tests need not depend on the sort order. The result refers
// into the list, which must outlive it. A missing name records a failure and gives a null value;
// indexing that const null with a key then throws, which ends the test there.
const Json& by_name(const Json& list, const std::string& name) {
  for (const auto& item : list) {
    if (item["name"] == name) return item;
  }
  // Static, because the function returns a reference and a local value would be gone by the time
  // the caller reads it.
  static const Json none;
  ADD_FAILURE() << name << " not listed";
  return none;
}

TEST(ExportSidecarNames, EachFormFindsItsPhotoAndNoOther) {
  // The part before ".jpg" is 46 bytes long, so the 46-byte cut used below loses exactly the
  // extension, and ".json" brings the sidecar name to 51 bytes.
  const std::string long_name = "PXL_20230615_101010123.NIGHT.PORTRAIT-01.COVER.jpg";  // 50 bytes
  const std::vector<std::string> media = {"IMG_1.JPG",
                                          "IMG_2.jpg",
                                          "IMG_3.HEIC",
                                          "IMG_4(1).jpg",
                                          "IMG_4.jpg",
                                          "clip.mp4",
                                          long_name,
                                          "IMG_5.jpg",
                                          "twin_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1.jpg",
                                          "twin_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa2.jpg",
                                          "IMG_6.jpg"};
  const std::vector<std::string> sidecars = {
      "IMG_1.JPG.json",                                  // the plain form
      "IMG_2.jpg.supplemental-metadata.json",            // the newer form
      "IMG_3.HEIC.supplemental-met.json",                // its name cut short
      "IMG_4.jpg(1).json",                               // the number moved behind the extension
      "IMG_4.jpg.json",                                  // and the unnumbered one stays with IMG_4.jpg
      "clip.mp4.suppl(2).json",                          // numbered, no clip(2).mp4: no photo
      long_name.substr(0, 46) + ".json",                 // cut to the length limit (51 bytes)
      "IMG_5.json",                                      // a stem alone is not an export name
      "twin_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.json",  // fits two photos: neither
      "IMG_6.jpg.supplemental-metadata.json",            // the full name before ...
      "IMG_6.jpg.supplemental-me.json",                  // ... a cut one, whatever the order
      "metadata.json",
  };
  // Matching works on bare names here; no files have to exist for it.
  const auto got = export_sidecar::match(media, sidecars);
  const std::map<std::string, std::string> want = {
      {"IMG_1.JPG", "IMG_1.JPG.json"},
      {"IMG_2.jpg", "IMG_2.jpg.supplemental-metadata.json"},
      {"IMG_3.HEIC", "IMG_3.HEIC.supplemental-met.json"},
      {"IMG_4(1).jpg", "IMG_4.jpg(1).json"},
      {"IMG_4.jpg", "IMG_4.jpg.json"},
      {long_name, long_name.substr(0, 46) + ".json"},
      {"IMG_6.jpg", "IMG_6.jpg.supplemental-metadata.json"},
  };
  // The whole map is compared, so an extra pair fails as surely as a missing one: clip.mp4,
  // IMG_5.jpg and both twins must have no entry at all. Copying into a std::map makes the
  // comparison independent of the result's own order. The outer parentheses keep the comma between
  // the template arguments from splitting the macro's arguments.
  EXPECT_EQ((std::map<std::string, std::string>(got.begin(), got.end())), want);
  // The reverse order of the last two gives the same pair.
  EXPECT_EQ(export_sidecar::match({"IMG_6.jpg"}, {"IMG_6.jpg.supplemental-me.json", "IMG_6.jpg.json"}).at("IMG_6.jpg"),
            "IMG_6.jpg.json");
  // A short prefix is no cut name: only names at the exporter's limit are.
  EXPECT_TRUE(export_sidecar::match({"IMG_20230101_120000.jpg"}, {"IMG_2023.json"}).empty());
}

TEST(ExportSidecarText, OnlyAWellFormedPositiveTimestampCounts) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // The number may come as a string or as a JSON integer. The other rows each spoil one thing: the
  // key, the sign, trailing letters, a missing value, a floating-point form even though 1.5e9 is a
  // whole number, a string in place of the inner object, an unclosed brace, an array at the top,
  // and no text. All of these must give nullopt; an exception would fail the test.
  const Row rows[] = {
      {R"({"photoTakenTime": {"timestamp": "1577880000"}})", 1577880000},
      {R"({"photoTakenTime": {"timestamp": 1577880000}})", 1577880000},
      {R"({"creationTime": {"timestamp": "1577880000"}})", std::nullopt},
      {R"({"photoTakenTime": {"timestamp": "0"}})", std::nullopt},
      {R"({"photoTakenTime": {"timestamp": "15778x"}})", std::nullopt},
      {R"({"photoTakenTime": {"timestamp": ""}})", std::nullopt},
      {R"({"photoTakenTime": {"timestamp": 1.5e9}})", std::nullopt},
      {R"({"photoTakenTime": "1577880000"})", std::nullopt},
      {R"({"photoTakenTime": {"timestamp": "1577880000"})", std::nullopt},
      {R"([1577880000])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(export_sidecar::photo_taken_seconds(row.text), row.seconds) << row.text;
}

TEST(CameraName, MakeAndModelTidied) {
  using O = std::optional<std::string>;
  // A model that already starts with the make's first word stands alone, so "Canon" is not
  // repeated.
  EXPECT_EQ(camera_name(O("Canon"), O("Canon EOS R5")), "Canon EOS R5");
  // Comparing the whole make would miss this one: "NIKON D750" shares just the first word with
  // "NIKON CORPORATION".
  EXPECT_EQ(camera_name(O("NIKON CORPORATION"), O("NIKON D750")), "NIKON D750");
  EXPECT_EQ(camera_name(O("Apple"), O("iPhone 12")), "Apple iPhone 12");
  EXPECT_EQ(camera_name(O("  SONY "), O("ILCE-7M3\0")), "SONY ILCE-7M3");
  // Outer spaces are trimmed while those inside the make stay, and the make is kept in full when
  // the model does not repeat it.
  EXPECT_EQ(camera_name(O("OLYMPUS IMAGING CORP.  "), O("E-M5")), "OLYMPUS IMAGING CORP. E-M5");
  EXPECT_EQ(camera_name(O("samsung"), O("SM-G991B")), "samsung SM-G991B");
  // The match is on whole words: "Canon X" has the first letters of "Canonical" but not the word,
  // so both parts remain.
  EXPECT_EQ(camera_name(O("Canonical"), O("Canon X")), "Canonical Canon X");
  EXPECT_EQ(camera_name(std::nullopt, O("GoPro HERO9")), "GoPro HERO9");
  // A blank make counts as absent, and with no model either the answer is nullopt rather than an
  // empty string.
  EXPECT_EQ(camera_name(O(" "), std::nullopt), std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so the settings file and the photos are
// set up afresh inside every test body.
class SidecarScan : public ::testing::Test {
 protected:
  IsolatedHome home_;
  TempDir dir_;
};

// Times from sidecars only with the setting, only for files without a time
// of their own, in local time, labelled "sidecar"; the sidecars always go
// with their photo.
TEST_F(SidecarScan, SidecarTimesOnlyWithTheSettingAndNeverBeforeTheFilesOwn) {
  const std::string plain_png = png_signature() + png_ihdr() + png_image();
  write_file(dir_ / "exif.jpg", jpeg_with_exif(tiff({ifd({exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})})));
  write_file(dir_ / "exif.jpg.json", kSidecar);
  write_file(dir_ / "plain.png", plain_png);
  write_file(dir_ / "plain.png.supplemental-metadata.json", kSidecar);
  // Without a moov box the clip has no header time of its own, which leaves the sidecar as its
  // possible source.
  write_file(dir_ / "clip(1).mp4", ftyp("isom") + box("mdat", std::string(16, '\0')));
  // This timestamp differs from the one in kSidecar, so a clip paired with the wrong sidecar would
  // show the wrong date.
  write_file(dir_ / "clip.mp4(1).json", R"({"photoTakenTime": {"timestamp": "1600000000"}})");
  write_file(dir_ / "broken.png", plain_png);
  write_file(dir_ / "broken.png.json", R"({"photoTakenTime": {"timestamp": "16)");
  // A JPEG without a time beside its RAW twin: the twin's time before the sidecar's.
  write_file(dir_ / "twin.JPG", jpeg_with_exif(tiff({ifd({ascii(0x010F, "OM Digital Solutions")})})));
  write_file(dir_ / "twin.ORF",
             with_magic(tiff({ifd({exif_ifd({ascii(0x9003, "2021:02:03 04:05:06")})})}, true), "RO"));
  write_file(dir_ / "twin.JPG.json", kSidecar);
  write_file(dir_ / "huge.png", plain_png);
  // Leading blanks are legal JSON, so the content would parse; it is the 300 KiB in front of it
  // that must leave huge.png without a time.
  write_file(dir_ / "huge.png.json", std::string(300 * 1024, ' ') + kSidecar);

  auto check_off = [&](const Json& list) {
    for (const char* name : {"plain.png", "clip(1).mp4", "broken.png", "huge.png"}) {
      EXPECT_TRUE(by_name(list, name)["date_taken"].is_null()) << name;
    }
    EXPECT_EQ(by_name(list, "exif.jpg")["date_taken_source"], "original");
  };
  // No settings file has been written yet, so this run checks the default.
  Json off = scan(dir_.path());
  check_off(off);
  EXPECT_EQ(by_name(off, "plain.png")["companions"],
            Json::array({(dir_ / "plain.png.supplemental-metadata.json").string()}));
  EXPECT_EQ(by_name(off, "clip(1).mp4")["companions"], Json::array({(dir_ / "clip.mp4(1).json").string()}));

  write_file(home_.settings_file(), R"({"read_sidecar_times": true})");
  Json on = scan(dir_.path());
  // The sidecar beside this photo says 2020, so the 2023 date shows that the photo's own time won.
  EXPECT_EQ(by_name(on, "exif.jpg")["date_taken"], "2023-05-06 07:08:09");
  EXPECT_EQ(by_name(on, "exif.jpg")["date_taken_source"], "original");
  EXPECT_EQ(by_name(on, "plain.png")["date_taken"], "2020-01-01 20:00:00");
  EXPECT_EQ(by_name(on, "plain.png")["date_taken_source"], "sidecar");
  // 1600000000 is 2020-09-13 12:26:40 UTC, eight hours earlier than the local time expected here.
  EXPECT_EQ(by_name(on, "clip(1).mp4")["date_taken"], "2020-09-13 20:26:40");
  for (const char* name : {"broken.png", "huge.png"}) EXPECT_TRUE(by_name(on, name)["date_taken"].is_null()) << name;
  // Three outcomes are told apart by the year: 2021 is the RAW twin's time, 2020 would be the
  // sidecar's, and null would mean that neither was used.
  EXPECT_EQ(by_name(on, "twin.JPG")["date_taken"], "2021-02-03 04:05:06");
  EXPECT_EQ(by_name(on, "twin.JPG")["date_taken_source"], "original");

  // preview_rename reads the same times, and names after them.
  auto preview = run_cli(
      "preview_rename",
      Json{{"params", {{"folder_path", dir_.path().string()}, {"mode", "ByDateTime"}, {"recursive", false}}}}.dump(),
      {{"TZ", "Asia/Shanghai"}});
  ASSERT_EQ(preview.exit_code, 0) << preview.err;
  // Without this flag the loop would pass silently if the preview left plain.png out.
  bool planned = false;
  for (const auto& op : Json::parse(preview.out)) {
    if (op["old_name"] != "plain.png") continue;
    planned = true;
    EXPECT_EQ(op["new_name"], "2020-01-01 200000.png");
    EXPECT_EQ(op["time_source"], "sidecar");
    EXPECT_EQ(op["date_taken_source"], "sidecar");
  }
  EXPECT_TRUE(planned);

  // Without companions the times are still read.
  write_file(home_.settings_file(), R"({"read_sidecar_times": true, "keep_companions": false})");
  Json alone = scan(dir_.path());
  EXPECT_EQ(by_name(alone, "plain.png")["date_taken_source"], "sidecar");
  EXPECT_EQ(by_name(alone, "plain.png")["companions"], Json::array());
}

TEST_F(SidecarScan, CameraFromExifAndFromMovieItems) {
  // 0x010F and 0x0110 are the EXIF tags for make and model and sit in the main IFD, while the
  // capture time 0x9003 sits in the Exif sub-IFD.
  write_file(dir_ / "a.jpg", jpeg_with_exif(tiff({ifd({ascii(0x010F, "Canon"), ascii(0x0110, "Canon EOS R5"),
                                                       exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})})));
  write_file(dir_ / "b.jpg", jpeg_with_exif(tiff({ifd({exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})})})));
  // Keys and values are paired by position. The header says 2024 and the creation-date item 2023,
  // so the date checked below also tells which of the two was read.
  write_file(dir_ / "c.mov",
             ftyp("qt  ") + box("moov", mvhd(0, mac_time(2024, 1, 1, 0, 0, 0)) +
                                            quicktime_meta({kCreationDateKey, "com.apple.quicktime.make",
                                                            "com.apple.quicktime.model"},
                                                           {"2023-05-06T07:08:09+0800", "Apple", "iPhone 15 Pro"})));
  Json list = scan(dir_.path());
  EXPECT_EQ(by_name(list, "a.jpg")["camera"], "Canon EOS R5");
  EXPECT_TRUE(by_name(list, "b.jpg")["camera"].is_null());
  EXPECT_EQ(by_name(list, "c.mov")["camera"], "Apple iPhone 15 Pro");
  EXPECT_EQ(by_name(list, "c.mov")["date_taken"], "2023-05-06 07:08:09");
}

}  // namespace
}  // namespace tidelark::test
