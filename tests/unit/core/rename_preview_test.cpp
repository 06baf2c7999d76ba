// preview_rename over real folders of small media files built byte by byte.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/command.hpp"
#include "core/renamer.hpp"
#include "core_helpers.hpp"
#include "unit/utils/media_builders.hpp"

namespace tidelark::core {
namespace {

using test::TempDir;

// Builds small JPEG and MP4 files with chosen capture and modification times in temporary folders,
// asks for a rename plan and compares it with names worked out by hand. The first tests call
// preview_rename directly and cover both rename modes, the numbering of equal times, folder
// recursion and path selection. The last two go through the command line, where settings, JSON
// output and argument errors come in. The modification time has to be set after the content is
// written, and the zone is fixed to UTC so that expected names don't depend on the machine.
constexpr std::int64_t k2025 = 1735689600;             // 2025-01-01 00:00:00 UTC
constexpr std::int64_t k20200506_070809 = 1588748889;  // 2020-05-06 07:08:09 UTC
constexpr std::int64_t k20230304_050607 = 1677906367;  // 2023-03-04 05:06:07 UTC
// An MP4 movie header counts seconds from 1904, so this is added to Unix times: 66 years with 17
// leap days make 24107 days of 86400 seconds.
constexpr std::uint64_t kMacEpochOffset = 2082844800;  // 1904 to 1970

// Nests one ASCII entry, tag 0x9003 (DateTimeOriginal), in an Exif directory inside a TIFF block.
// The plan reports a time from this tag with the source "original".
std::string jpeg_taken(const std::string& exif_time) {
  return test::jpeg_with_exif(test::tiff({test::ifd({test::exif_ifd({test::ascii(0x9003, exif_time)})})}));
}

// The header gets the time on the 1904 scale: 1677906367 becomes 3760751167, which fits 32 bits
// only when unsigned.
std::string mp4_created(std::int64_t unix_seconds) {
  return test::ftyp("isom", {"isom"}) +
         test::box("moov", test::mvhd(0, static_cast<std::uint64_t>(unix_seconds) + kMacEpochOffset));
}

// Writing the content stamps the file with the current time, so utimensat must come second. A
// failed ASSERT here leaves only this helper; the calling test runs on.
void write_with_mtime(const std::filesystem::path& path, const std::string& content, std::int64_t mtime) {
  test::write_file(path, content);
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Returns a pointer into the caller's plan, or nullptr when no entry has that old name. The plan
// must outlive the pointer, so don't pass a temporary.
const RenameOperation* find(const std::vector<RenameOperation>& plan, const std::string& old_name) {
  auto it = std::ranges::find(plan, old_name, &RenameOperation::old_name);
  return it == plan.end() ? nullptr : &*it;
}

class PreviewRename : public ::testing::Test {
 protected:
  test::ScopedZone zone_{"UTC"};
  TempDir dir_;
};

TEST_F(PreviewRename, ByDateTimeNamesAfterTheEarliestTime) {
  write_with_mtime(dir_ / "a.JPG", jpeg_taken("2024:01:02 03:04:05"), k2025);
  write_with_mtime(dir_ / "b.jpeg", "no metadata", k20200506_070809);
  write_with_mtime(dir_ / "c.mp4", mp4_created(k20230304_050607), k2025);
  write_with_mtime(dir_ / "d.jpg", jpeg_taken("2026:01:01 00:00:00"), k20200506_070809);
  write_with_mtime(dir_ / "notes.txt", "text", k20200506_070809);
  write_with_mtime(dir_ / "clip.3gp", mp4_created(k20230304_050607), k2025);
  // b.jpeg and d.jpg get one stem: with companions kept, the second listed would take a number.
  AppConfig config;
  config.keep_companions = false;
  auto plan = preview_rename({dir_.path().string(), RenameMode::ByDateTime, false, std::nullopt}, config);
  // Six files were written; notes.txt and clip.3gp are left out, the latter although it holds the
  // same valid movie header as c.mp4.
  ASSERT_EQ(plan.size(), 4U);

  struct Expected {
    std::string old_name, new_name, time_source;
    std::optional<std::string> date_taken, date_taken_source, date_modified;
  };
  // a.JPG takes its Exif time because 2024 is before the 2025 modification time. d.jpg is the
  // reverse: its 2026 Exif time loses to 2020, yet is still reported as date_taken. Extensions are
  // lowercased but not unified, so .jpeg stays .jpeg.
  const Expected expected[] = {
      {"a.JPG", "2024-01-02 030405.jpg", "exif", "2024-01-02 03:04:05", "original", "2025-01-01 00:00:00"},
      {"b.jpeg", "2020-05-06 070809.jpeg", "modified", std::nullopt, std::nullopt, "2020-05-06 07:08:09"},
      {"c.mp4", "2023-03-04 050607.mp4", "video", "2023-03-04 05:06:07", "mvhd", "2025-01-01 00:00:00"},
      {"d.jpg", "2020-05-06 070809.jpg", "modified", "2026-01-01 00:00:00", "original", "2020-05-06 07:08:09"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.old_name);
    const RenameOperation* op = find(plan, e.old_name);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->old_path, (dir_ / e.old_name).string());
    EXPECT_EQ(op->new_name, e.new_name);
    EXPECT_EQ(op->new_path, (dir_ / e.new_name).string());
    EXPECT_EQ(op->time_source, e.time_source);
    EXPECT_EQ(op->times.date_taken, e.date_taken);
    EXPECT_EQ(op->times.date_taken_source, e.date_taken_source);
    EXPECT_EQ(op->times.date_modified, e.date_modified);
    // Only presence is checked, since utimensat cannot set a creation time and the value depends
    // on when the test runs.
    EXPECT_TRUE(op->times.date_created.has_value());
  }
}

TEST_F(PreviewRename, NumberingSpansTheRunAndFollowsTheListing) {
  const std::string taken = jpeg_taken("2024:01:02 03:04:05");
  write_with_mtime(dir_ / "x.jpg", taken, k2025);
  // This file already bears the name the run wants to give. It gets no priority: if x.jpg is
  // listed first, x.jpg takes the plain name and this one a number.
  write_with_mtime(dir_ / "2024-01-02 030405.jpg", taken, k2025);
  write_with_mtime(dir_ / "sub/deeper/y.JPG", taken, k2025);
  write_with_mtime(dir_ / "sub/z.png", "no time", k20200506_070809);
  // Two directory links, one of them forming a cycle. Following either would list files again
  // under other paths, and the count of 4 would fail.
  std::filesystem::create_directory_symlink(dir_ / "sub", dir_ / "loop");
  std::filesystem::create_directory_symlink(dir_.path(), dir_ / "sub/back-to-top");

  const std::vector<std::string> listing = list_files(dir_.path().string(), true);
  EXPECT_EQ(listing.size(), 4U);
  auto plan = preview_rename({dir_.path().string(), RenameMode::ByDateTime, true, std::nullopt}, AppConfig{});
  ASSERT_EQ(plan.size(), 4U);
  // The plan keeps the listing's order; the first of the three equal times
  // gets the plain name, the others (1) and (2), across folders.
  const char* numbered[] = {"2024-01-02 030405.jpg", "2024-01-02 030405(1).jpg", "2024-01-02 030405(2).jpg"};
  // Advances only for the three photos with equal times, so z.png may stand anywhere in the
  // listing without using up a number.
  int next = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].old_path, listing[i]);
    if (plan[i].old_name == "z.png") {
      EXPECT_EQ(plan[i].new_path, (dir_ / "sub/2020-05-06 070809.png").string());
    } else {
      EXPECT_EQ(plan[i].new_name, numbered[next++]);
      EXPECT_EQ(std::filesystem::path(plan[i].new_path).parent_path(),
                std::filesystem::path(plan[i].old_path).parent_path());
    }
  }
  // Without recursion only x.jpg and the already dated photo remain.
  EXPECT_EQ(preview_rename({dir_.path().string(), RenameMode::ByDateTime, false, std::nullopt}, AppConfig{}).size(),
            2U);
}

TEST_F(PreviewRename, ByFileNameNeedsAllSixGroups) {
  write_with_mtime(dir_ / "IMG_20230102_030405.JPG", "x", k2025);
  write_with_mtime(dir_ / "VID_2023-01-02 03.04.05.mov", "x", k2025);
  // Has hours and minutes but no seconds, so one group is missing and the file is not planned.
  write_with_mtime(dir_ / "IMG_20230102_0304.jpg", "x", k2025);
  write_with_mtime(dir_ / "VID_20230102.mp4", "x", k2025);
  write_with_mtime(dir_ / "DSC01234.jpg", "x", k2025);
  // Holds all six groups, but the .txt extension keeps it out.
  write_with_mtime(dir_ / "20230102030405.txt", "x", k2025);
  auto plan = preview_rename({dir_.path().string(), RenameMode::ByFileName, false, std::nullopt}, AppConfig{});
  ASSERT_EQ(plan.size(), 2U);
  const RenameOperation* jpg = find(plan, "IMG_20230102_030405.JPG");
  const RenameOperation* mov = find(plan, "VID_2023-01-02 03.04.05.mov");
  ASSERT_TRUE(jpg && mov);
  // One stem would make the two a Live Photo pair: companions are kept by
  // default, so the second listed takes a number.
  const std::set<std::string> names{jpg->new_name, mov->new_name};
  EXPECT_TRUE(names == (std::set<std::string>{"2023-01-02 030405.jpg", "2023-01-02 030405(1).mov"}) ||
              names == (std::set<std::string>{"2023-01-02 030405(1).jpg", "2023-01-02 030405.mov"}))
      << ::testing::PrintToString(names);
  // No time source is given in this mode, though the file's own times are still filled in.
  EXPECT_EQ(jpg->time_source, std::nullopt);
  EXPECT_EQ(jpg->times.date_modified, "2025-01-01 00:00:00");
}

TEST_F(PreviewRename, SelectedPathsAreExactTexts) {
  write_with_mtime(dir_ / "a.jpg", "a", k2025);
  write_with_mtime(dir_ / "b.jpg", "b", k2025);
  const std::string a = (dir_ / "a.jpg").string();
  // No selection means the whole folder, while an empty one means nothing. In the last case
  // "//a.jpg" reaches the same file on disk but differs as text, so it matches nothing.
  const std::pair<std::optional<std::vector<std::string>>, std::size_t> cases[] = {
      {std::nullopt, 2},
      {std::vector<std::string>{}, 0},
      {std::vector<std::string>{a}, 1},
      {std::vector<std::string>{dir_.path().string() + "//a.jpg", (dir_ / "A.jpg").string()}, 0},
  };
  for (const auto& [selected, count] : cases) {
    auto plan = preview_rename({dir_.path().string(), RenameMode::ByDateTime, false, selected}, AppConfig{});
    EXPECT_EQ(plan.size(), count);
    if (count == 1) {
      EXPECT_EQ(plan[0].old_path, a);
    }
  }
  // A folder that doesn't exist gives an empty plan rather than an error.
  EXPECT_TRUE(
      preview_rename({(dir_ / "missing").string(), RenameMode::ByDateTime, true, std::nullopt}, AppConfig{}).empty());
}

TEST(PreviewRenameCommand, UsesExifToolWhenTheSettingsSaySo) {
  test::IsolatedHome home;
  test::ScopedZone zone("UTC");
  TempDir dir;
  write_with_mtime(dir / "a.jpg", jpeg_taken("2024:01:02 03:04:05"), k2025);
  // The log lies beside the photo folder, not in it, so it cannot turn up in the listing.
  auto log = dir.path().parent_path() / (dir.path().filename().string() + ".calls");
  auto tool =
      test::write_script(home.home() / "fake-exiftool", "for a; do last=$a; done\necho \"$last\" >> '" + log.string() +
                                                            "'\nprintf '\\n2021:01:01 00:00:00\\n'\n");
  test::write_file(home.settings_file(), Json{{"exif_provider", "exiftool"}, {"exiftool_path", tool.string()}}.dump());

  auto r = test::run_cli("preview_rename", Json{{"params",
                                                 {{"folder_path", dir.path().string()},
                                                  {"mode", "ByDateTime"},
                                                  {"recursive", false},
                                                  {"selected_paths", nullptr}}}}
                                               .dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json plan = Json::parse(r.out);
  ASSERT_EQ(plan.size(), 1U);
  std::vector<std::string> keys;
  for (const auto& [key, value] : plan[0].items()) keys.push_back(key);
  // The vectors are compared in order, so this fixes the sequence of the output keys as well as
  // their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"old_path", "new_path", "old_name", "new_name", "date_taken",
                                            "date_taken_source", "date_created", "date_modified", "time_source"}));
  EXPECT_EQ(plan[0]["new_name"], "2021-01-01 000000.jpg");
  EXPECT_EQ(plan[0]["date_taken"], "2021-01-01 00:00:00");
  EXPECT_EQ(plan[0]["date_taken_source"], "digitized");
  EXPECT_EQ(plan[0]["time_source"], "exif");
  // One run answers both the record and the capture-time candidate.
  EXPECT_EQ(test::read_file(log), (dir / "a.jpg").string() + "\n");
  // Clearing the log makes the last check count the second run alone: ByFileName calls the tool
  // once for a.jpg too, even though the plan comes out empty.
  std::filesystem::remove(log);

  r = test::run_cli(
      "preview_rename",
      Json{{"params", {{"folder_path", dir.path().string()}, {"mode", "ByFileName"}, {"recursive", false}}}}.dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(test::read_file(log), (dir / "a.jpg").string() + "\n");
}

TEST(PreviewRenameCommand, ArgumentErrors) {
  test::IsolatedHome home;
  // Each case has a single fault, so the expected message doesn't depend on the order in which
  // fields are checked.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"params", {{"mode", "ByDateTime"}, {"recursive", false}}}}, "missing field `folder_path`"},
      {Json{{"params", {{"folder_path", "/x"}, {"recursive", false}}}}, "missing field `mode`"},
      {Json{{"params", {{"folder_path", "/x"}, {"mode", "ByDateTime"}}}}, "missing field `recursive`"},
      {Json{{"params", {{"folder_path", "/x"}, {"mode", "ByDate"}, {"recursive", false}}}},
       "unknown variant `ByDate`, expected `ByDateTime` or `ByFileName`"},
      {Json{{"params", {{"folder_path", "/x"}, {"mode", "ByFileName"}, {"recursive", "yes"}}}},
       "invalid type: string \"yes\", expected a boolean"},
      {Json{{"params", {{"folder_path", "/x"}, {"mode", "ByFileName"}, {"recursive", true}, {"selected_paths", "a"}}}},
       "invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& [args, fault] : cases) {
    auto r = test::run_cli("preview_rename", args.dump());
    EXPECT_EQ(r.exit_code, 1);
    // Errors reach stderr as a JSON string, so the text is parsed before it is compared.
    EXPECT_EQ(Json::parse(r.err), "invalid args `params` for command `preview_rename`: " + fault);
  }
}

}  // namespace
}  // namespace tidelark::core
