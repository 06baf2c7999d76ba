// Companions: which files of a folder travel with a main file, and that
// rename, move, trash and undo take them along on disk.

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "config/app_config.hpp"
#include "core/archiver.hpp"
#include "core/batch.hpp"
#include "core/file_mover.hpp"
#include "core/renamer.hpp"
#include "core_helpers.hpp"
#include "utils/companions.hpp"
#include "utils/folder_scan.hpp"
#include "utils/media_files.hpp"

namespace tidelark::core {
namespace {

using Files = std::map<std::string, std::string>;
using Groups = std::map<std::string, std::vector<std::string>>;
using test::snapshot;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Runs find_groups over plain names and turns its indexes back into names, keyed by main. A group
// without members would still create an entry here, so an expected value of {} proves that no
// group was returned at all.
Groups groups_of(const std::vector<std::string>& names, bool include_raw) {
  Groups out;
  // Decides which names may be mains. Members need not pass it: with include_raw false, IMG_1.CR2
  // is not listed on its own but still joins IMG_1.JPG.
  const auto listed = [include_raw](std::string_view name) { return is_media_file_name(name, include_raw); };
  for (const auto& g : companions::find_groups(names, listed)) {
    auto& members = out[names[g.main]];
    for (auto i : g.members) members.push_back(names[i]);
  }
  return out;
}

// Feeds only names to the grouping, so no file has to exist. Members are compared as vectors, so
// their order counts too: each expected list keeps the order of the input names.
TEST(Companions, WhichFilesFollowWhichMain) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    bool include_raw;
    Groups expected;
  };
  // Ambiguity leaves a file alone instead of guessing: Img_7.xmp matches both IMG_7.JPG and
  // img_7.jpg only when case is ignored, so it joins neither, and IMG_8.xmp has two photos with
  // its stem, so no group forms. An exact match in case wins where there is one, as with IMG_6.xmp
  // and IMG_6.JPG.
  const Case cases[] = {
      {"raw_jpeg_sidecar", {"IMG_1.JPG", "IMG_1.CR2", "IMG_1.xmp"}, false, {{"IMG_1.JPG", {"IMG_1.CR2", "IMG_1.xmp"}}}},
      {"sidecars_named_after_whole_names",
       {"IMG_1.CR2", "IMG_1.CR2.xmp", "IMG_1.JPG", "img_1.jpg.XMP"},
       true,
       {{"IMG_1.JPG", {"IMG_1.CR2", "IMG_1.CR2.xmp", "img_1.jpg.XMP"}}}},
      {"live_photo", {"IMG_2.HEIC", "IMG_2.MOV", "IMG_2.aae"}, false, {{"IMG_2.HEIC", {"IMG_2.MOV", "IMG_2.aae"}}}},
      {"live_photo_without_movie", {"IMG_3.HEIC", "IMG_4.MOV"}, false, {}},
      {"sidecar_without_main", {"IMG_5.xmp", "IMG_5.txt", "other.jpg"}, false, {}},
      {"mains_differing_in_case",
       {"IMG_6.JPG", "IMG_6.xmp", "img_6.jpg", "img_6.CR2"},
       false,
       {{"IMG_6.JPG", {"IMG_6.xmp"}}, {"img_6.jpg", {"img_6.CR2"}}}},
      {"case_ambiguous_sidecar_stays", {"IMG_7.JPG", "img_7.jpg", "Img_7.xmp"}, false, {}},
      {"two_photos_one_stem", {"IMG_8.jpg", "IMG_8.heic", "IMG_8.xmp"}, false, {}},
      {"raw_alone_is_a_main_only_when_listed", {"DSC_9.NEF", "DSC_9.xmp"}, false, {}},
      {"raw_alone_listed", {"DSC_9.NEF", "DSC_9.xmp"}, true, {{"DSC_9.NEF", {"DSC_9.xmp"}}}},
      {"movie_with_thumbnail", {"MVI_1.MOV", "MVI_1.THM"}, false, {{"MVI_1.MOV", {"MVI_1.THM"}}}},
      {"png_takes_sidecars_not_movies", {"a.png", "a.mov", "a.xmp"}, false, {{"a.png", {"a.xmp"}}}},
      {"members_whose_names_would_collide", {"b.jpg", "b.xmp", "B.XMP"}, false, {{"b.jpg", {"b.xmp"}}}},
      {"no_extension_never_groups", {"c", "c.xmp", ".xmp"}, false, {}},
      {"export_json_by_its_name_only",
       {"IMG_1(1).JPG", "IMG_1.JPG(1).json", "IMG_1.JPG", "IMG_1.JPG.supplemental-metadata.json", "IMG_1.json",
        "metadata.json"},
       false,
       {{"IMG_1(1).JPG", {"IMG_1.JPG(1).json"}}, {"IMG_1.JPG", {"IMG_1.JPG.supplemental-metadata.json"}}}},
      {"export_json_of_a_live_photo_and_its_movie",
       {"IMG_2.HEIC", "IMG_2.MOV", "IMG_2.MOV.json", "IMG_2.HEIC.json"},
       false,
       {{"IMG_2.HEIC", {"IMG_2.MOV", "IMG_2.MOV.json", "IMG_2.HEIC.json"}}}},
  };
  for (const auto& c : cases) {
    // Adds the case name to a failure message; the loop goes on after a failed case, so one run
    // reports all of them.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groups_of(c.names, c.include_raw), c.expected);
  }
  // What follows the shared stem is kept: IMG_1.CR2.xmp minus IMG_1 leaves .CR2.xmp, which is put
  // behind 2024. With the last argument true, as in the next check, that ending becomes lower
  // case.
  EXPECT_EQ(companions::member_new_name("IMG_1.CR2.xmp", "IMG_1.JPG", "2024", false), "2024.CR2.xmp");
  EXPECT_EQ(companions::member_new_name("IMG_1.CR2.XMP", "IMG_1.JPG", "2024", true), "2024.cr2.xmp");
  // An export JSON keeps a name the sidecar lookup finds after the rename.
  EXPECT_EQ(companions::member_new_name("IMG_1.JPG.supplemental-metadata.json", "IMG_1.JPG", "2024", false),
            "2024.JPG.supplemental-metadata.json");
  // The number sits in different places in the two names, so the ending cannot simply be carried
  // over: (1) is dropped and the photo's own extension goes before .json.
  EXPECT_EQ(companions::member_new_name("IMG_1.JPG(1).json", "IMG_1(1).JPG", "2024", false), "2024.JPG.json");
  // The JSON name breaks off inside COVER, so its remainder is no usable ending. The result is
  // built from the new stem, the main's extension and .json, giving 2024.jpg.json.
  EXPECT_EQ(companions::member_new_name("PXL_20230615_101010123.NIGHT.PORTRAIT-01.COVE.json",
                                        "PXL_20230615_101010123.NIGHT.PORTRAIT-01.COVER.jpg", "2024", true),
            "2024.jpg.json");
  EXPECT_EQ(companions::member_new_name("IMG_1.xmp", "IMG_1.JPG", "2024", false), "2024.xmp");
}

// Sets access and modification time alike. A failed ASSERT returns from this helper only, so the
// calling test is marked as failed but keeps running.
void set_modified(const fs::path& file, std::time_t when) {
  struct utimbuf times{when, when};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

// 2024-01-02 03:04:05 in the machine's zone.
std::time_t local_time_2024() {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
  tm.tm_year = 124;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // A negative value lets mktime work out whether daylight saving time applies, so the wall clock
  // reads 03:04:05 in whatever zone the test runs.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Every file holds its own original name as content. A snapshot after a batch therefore shows
// which file ended up under which name, and a swap of two files cannot go unnoticed.
class CompanionBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto name : {"IMG_1.JPG", "IMG_1.CR2", "IMG_1.JPG.xmp", "IMG_2.HEIC", "IMG_2.MOV", "IMG_3.HEIC", "lone.xmp"}) {
      write_file(dir_ / name, name);
      // Must come after the write, which sets the modification time to now.
      set_modified(dir_ / name, local_time_2024());
    }
    // A later movie time must not decide: the group is named after its photo.
    set_modified(dir_ / "IMG_2.MOV", local_time_2024() + 3600);
    before_ = snapshot(dir_.path());
  }

  // Undoes the newest batch and compares the folder with before_. Call it only after a batch has
  // run, since front() needs a non-empty list, and take before_ again first if the test has added
  // files of its own. Names and contents are compared, not times.
  void undo_last() {
    auto undone = undo_batch(list_batches().front().id);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(snapshot(dir_.path()), before_);
  }

  test::IsolatedHome home_;
  TempDir dir_;
  Files before_;
};

// IMG_2.MOV shows up twice on purpose: as a companion of IMG_2.HEIC and as a listed file with no
// companions of its own. IMG_1.CR2 and the sidecars appear only as companions, and lone.xmp not at
// all.
TEST_F(CompanionBatches, ScanNamesEachMainsCompanions) {
  auto files = scan_folder(dir_.path().string(), ScanOptions{.keep_companions = true});
  std::map<std::string, std::vector<std::string>> companions;
  // Keyed by name, so the order in which the scan returns files does not matter. The companions
  // themselves are full paths.
  for (const auto& f : files) companions[f.name] = f.companions;
  const std::string d = dir_.path().string() + "/";
  EXPECT_EQ(companions,
            (std::map<std::string, std::vector<std::string>>{{"IMG_1.JPG", {d + "IMG_1.CR2", d + "IMG_1.JPG.xmp"}},
                                                             {"IMG_2.HEIC", {d + "IMG_2.MOV"}},
                                                             {"IMG_2.MOV", {}},
                                                             {"IMG_3.HEIC", {}}}));
  for (const auto& f : scan_folder(dir_.path().string(), ScanOptions{.keep_companions = false})) {
    EXPECT_TRUE(f.companions.empty()) << f.name;
  }
}

// The JPEG's content has no metadata, so the date can only come from the RAW file beside it, and
// both then get names from that one time.
TEST(CompanionTimes, AJpegWithoutCaptureTimeTakesItsRawTwins) {
  TempDir dir;
  fs::copy_file(test::fixtures_dir() / "raw/nom-exif/canon-r6.cr3", dir / "IMG_5.CR3");
  write_file(dir / "IMG_5.JPG", "no exif here");
  auto files = scan_folder(dir.path().string(), ScanOptions{.keep_companions = true});
  // An ASSERT, because files[0] below would be out of range on an empty result.
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0].times.date_taken, "2025-09-06 20:24:47");
  EXPECT_EQ(files[0].companions, std::vector<std::string>{(dir / "IMG_5.CR3").string()});

  AppConfig config;
  auto plan = preview_rename(RenameParams{dir.path().string(), RenameMode::ByDateTime, false, std::nullopt}, config);
  ASSERT_EQ(plan.size(), 2U);
  // The colons of the time are left out, so 20:24:47 becomes 202447. The plan lists the main first
  // and its member after it, with the same stem.
  EXPECT_EQ(plan[0].new_name, "2025-09-06 202447.jpg");
  EXPECT_EQ(plan[1].new_name, "2025-09-06 202447.cr3");
}

// Two cameras' lone JPEG and RAW of one second: with companions kept, the
// second takes a number, or the renamed pair would be read back as a group.
TEST(CompanionStems, TwoCamerasOfOneSecondAreNoPairAfterARename) {
  test::IsolatedHome home;
  TempDir dir;
  write_file(dir / "A_0001.JPG", "camera a");
  write_file(dir / "B_0001.CR2", "camera b");
  for (const char* name : {"A_0001.JPG", "B_0001.CR2"}) set_modified(dir / name, local_time_2024());
  AppConfig config;
  // Makes the lone CR2 a file to be renamed in its own right; without it only the JPEG would be in
  // the plan.
  config.include_raw_files = true;
  const RenameParams params{dir.path().string(), RenameMode::ByDateTime, false, std::nullopt};
  // The folder's listing order decides which of the two takes the number.
  using Names = std::set<std::string>;
  // With companions off, a different extension is enough to make two names distinct, so both files
  // may use the stem 2024-01-02 030405.
  config.keep_companions = false;
  Names names;
  for (const auto& op : preview_rename(params, config)) names.insert(op.new_name);
  EXPECT_EQ(names, (Names{"2024-01-02 030405.jpg", "2024-01-02 030405.cr2"}));
  config.keep_companions = true;
  names.clear();
  for (const auto& op : preview_rename(params, config)) names.insert(op.new_name);
  EXPECT_TRUE(names == (Names{"2024-01-02 030405.jpg", "2024-01-02 030405(1).cr2"}) ||
              names == (Names{"2024-01-02 030405(1).jpg", "2024-01-02 030405.cr2"}))
      << ::testing::PrintToString(names);
  // The plan is made again with companions still kept, carried out, and the folder scanned: two
  // files, neither with a companion, show that the new names form no pair.
  std::vector<RenameMove> moves;
  for (const auto& op : preview_rename(params, config)) moves.push_back({op.old_path, op.new_path, op.new_name});
  ASSERT_TRUE(execute_renames(moves));
  auto files = scan_folder(dir.path().string(), ScanOptions{.include_raw_files = true, .keep_companions = true});
  ASSERT_EQ(files.size(), 2U);
  for (const auto& f : files) EXPECT_TRUE(f.companions.empty()) << f.name;
}

TEST_F(CompanionBatches, RenameTakesOneStemAndOneNumberPerGroupAndUndoes) {
  // The Live Photo and IMG_3 share a minute: one of them takes "(1)", on
  // every member.
  set_modified(dir_ / "IMG_2.HEIC", local_time_2024() + 60);
  // Both photos now read 03:05:05, while IMG_2.MOV stays at 04:04:05 from SetUp. If the movie's
  // time were used, its name would not match the checks below.
  set_modified(dir_ / "IMG_3.HEIC", local_time_2024() + 60);
  AppConfig config;
  auto plan = preview_rename(RenameParams{dir_.path().string(), RenameMode::ByDateTime, false, std::nullopt}, config);
  std::map<std::string, std::string> new_name;
  std::vector<RenameMove> moves;
  for (const auto& op : plan) {
    new_name[op.old_name] = op.new_name;
    moves.push_back({op.old_path, op.new_path, op.new_name});
  }
  // Seven files minus lone.xmp, which has no main and so is not in the plan. The operator[]
  // lookups below would otherwise quietly add empty names.
  ASSERT_EQ(new_name.size(), 6U) << ::testing::PrintToString(new_name);
  EXPECT_EQ(new_name["IMG_1.JPG"], "2024-01-02 030405.jpg");
  EXPECT_EQ(new_name["IMG_1.CR2"], "2024-01-02 030405.cr2");
  EXPECT_EQ(new_name["IMG_1.JPG.xmp"], "2024-01-02 030405.jpg.xmp");
  const std::string live = new_name["IMG_2.HEIC"];
  // The 5 is the length of ".heic": 2024-01-02 030505.heic becomes 2024-01-02 030505.mov. Taking
  // the stem from the photo's result makes the check hold whether or not this group got the "(1)".
  EXPECT_EQ(new_name["IMG_2.MOV"], live.substr(0, live.size() - 5) + ".mov");
  std::set<std::string> heics{live, new_name["IMG_3.HEIC"]};
  EXPECT_EQ(heics, (std::set<std::string>{"2024-01-02 030505.heic", "2024-01-02 030505(1).heic"}));

  ASSERT_TRUE(execute_renames(moves));
  Files expected{{"lone.xmp", "lone.xmp"}};
  // Contents are the old names, so each new name must hold exactly the old name it was planned
  // for.
  for (const auto& [old_name, name] : new_name) expected[name] = old_name;
  EXPECT_EQ(snapshot(dir_.path()), expected);
  undo_last();

  // Off: every file stands alone, the sidecars stay.
  config.keep_companions = false;
  // Relies on the undo above having put the old names back. The four entries are IMG_1.JPG,
  // IMG_2.HEIC, IMG_2.MOV and IMG_3.HEIC; the RAW drops out as well as the sidecar.
  plan = preview_rename(RenameParams{dir_.path().string(), RenameMode::ByDateTime, false, std::nullopt}, config);
  EXPECT_EQ(plan.size(), 4U);
  for (const auto& op : plan) EXPECT_NE(op.old_name, "IMG_1.JPG.xmp");
}

TEST_F(CompanionBatches, MoveAndTrashTakeCompanionsAlongAndUndo) {
  const CompanionRule keep{.keep = true};
  write_file(dir_ / "dest/IMG_1.JPG", "taken");
  write_file(dir_ / "dest/IMG_1_1.JPG.xmp", "taken too");
  // The two files in dest belong to the state an undo has to return to, so the snapshot from SetUp
  // is replaced.
  before_ = snapshot(dir_.path());
  auto moved =
      move_files({(dir_ / "IMG_1.JPG").string(), (dir_ / "IMG_2.HEIC").string()}, (dir_ / "dest").string(), keep);
  ASSERT_TRUE(moved) << moved.error();
  // "_1" would split the group (IMG_1_1.JPG.xmp is taken), so it takes "_2".
  EXPECT_EQ(*moved,
            (std::vector<std::string>{(dir_ / "dest/IMG_1_2.JPG").string(), (dir_ / "dest/IMG_2.HEIC").string()}));
  Files after = snapshot(dir_.path() / "dest");
  EXPECT_EQ(after, (Files{{"IMG_1.JPG", "taken"},
                          {"IMG_1_1.JPG.xmp", "taken too"},
                          {"IMG_1_2.JPG", "IMG_1.JPG"},
                          {"IMG_1_2.CR2", "IMG_1.CR2"},
                          {"IMG_1_2.JPG.xmp", "IMG_1.JPG.xmp"},
                          {"IMG_2.HEIC", "IMG_2.HEIC"},
                          {"IMG_2.MOV", "IMG_2.MOV"}}));
  undo_last();

  auto trashed = delete_files({(dir_ / "IMG_2.HEIC").string(), (dir_ / "IMG_1.JPG").string()}, keep);
  ASSERT_TRUE(trashed) << trashed.error();
  // Companions count here: two files for IMG_2 and three for IMG_1.
  EXPECT_EQ(*trashed, 5U);
  EXPECT_EQ(snapshot(dir_.path()), (Files{{"IMG_3.HEIC", "IMG_3.HEIC"},
                                          {"lone.xmp", "lone.xmp"},
                                          {"dest/IMG_1.JPG", "taken"},
                                          {"dest/IMG_1_1.JPG.xmp", "taken too"}}));
  undo_last();

  // A companion given as well moves once, with its main.
  moved = move_files({(dir_ / "IMG_2.MOV").string(), (dir_ / "IMG_2.HEIC").string()}, (dir_ / "dest").string(), keep);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved,
            (std::vector<std::string>{(dir_ / "dest/IMG_2.MOV").string(), (dir_ / "dest/IMG_2.HEIC").string()}));
}

// An export JSON named otherwise than its photo (the numbered form) goes
// wherever the photo goes and comes back with it.
TEST(ExportSidecarCompanions, RenameMoveAndTrashTakeTheJsonAlong) {
  test::IsolatedHome home;
  TempDir dir;
  write_file(dir / "IMG_1(1).JPG", "photo");
  write_file(dir / "IMG_1.JPG(1).json", "json");
  // Only the photo gets the fixed time. The JSON keeps the time of its writing, so its new name
  // has to come from the photo.
  set_modified(dir / "IMG_1(1).JPG", local_time_2024());
  const Files before = snapshot(dir.path());
  auto plan = preview_rename(RenameParams{dir.path().string(), RenameMode::ByDateTime, false, std::nullopt}, {});
  ASSERT_EQ(plan.size(), 2U);
  EXPECT_EQ(plan[0].new_name, "2024-01-02 030405.jpg");
  EXPECT_EQ(plan[1].new_name, "2024-01-02 030405.jpg.json");
  std::vector<RenameMove> moves;
  for (const auto& op : plan) moves.push_back({op.old_path, op.new_path, op.new_name});
  ASSERT_TRUE(execute_renames(moves));
  EXPECT_EQ(snapshot(dir.path()), (Files{{"2024-01-02 030405.jpg", "photo"}, {"2024-01-02 030405.jpg.json", "json"}}));

  // Occupies the photo's name in dest, which forces _1 on the photo; the JSON has to take the same
  // number although its own name is free.
  write_file(dir / "dest/2024-01-02 030405.jpg", "taken");
  const CompanionRule keep{.keep = true};
  auto moved = move_files({(dir / "2024-01-02 030405.jpg").string()}, (dir / "dest").string(), keep);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(snapshot(dir.path()), (Files{{"dest/2024-01-02 030405.jpg", "taken"},
                                         {"dest/2024-01-02 030405_1.jpg", "photo"},
                                         {"dest/2024-01-02 030405_1.jpg.json", "json"}}));
  auto trashed = delete_files({(dir / "dest/2024-01-02 030405_1.jpg").string()}, keep);
  ASSERT_TRUE(trashed) << trashed.error();
  EXPECT_EQ(*trashed, 2U);
  EXPECT_EQ(snapshot(dir.path()), (Files{{"dest/2024-01-02 030405.jpg", "taken"}}));

  // Newest first: the trash, the move, the rename.
  const auto batches = list_batches();
  ASSERT_GE(batches.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    auto undone = undo_batch(batches[i].id);
    ASSERT_TRUE(undone) << undone.error();
  }
  Files back = before;
  // This file was written by the test itself and not by a batch, so no undo removes it.
  back["dest/2024-01-02 030405.jpg"] = "taken";
  EXPECT_EQ(snapshot(dir.path()), back);
}

// A group is renamed as a whole or not at all: when a member cannot be
// renamed (an immutable RAW), the members already done go back, the files
// outside the group keep their new names, and the result names every file.
TEST_F(CompanionBatches, AFailedBatchNeverSplitsAGroup) {
  const fs::path raw = dir_ / "IMG_1.CR2";
  if (test::run_process({"chattr", "+i", raw.string()}).exit_code != 0) {
    GTEST_SKIP() << "this file system or user cannot make a file immutable";
  }
  // Clears the flag on every way out of the test, including an early return from an ASSERT. As a
  // local it is destroyed before the fixture's dir_, whose files could not be deleted while one is
  // still immutable.
  struct Unfreeze {
    fs::path path;
    ~Unfreeze() { test::run_process({"chattr", "-i", path.string()}); }
  } unfreeze{raw};
  auto to = [&](const std::string& from, const std::string& name) {
    return RenameMove{(dir_ / from).string(), (dir_ / name).string(), name};
  };
  // The RAW comes last, so IMG_1.JPG and its sidecar already have new names when the failure
  // happens and really have to be moved back. IMG_3.HEIC belongs to no group and goes first.
  auto result = execute_renames({to("IMG_3.HEIC", "C.heic"), to("IMG_1.JPG", "A.jpg"), to("IMG_1.JPG.xmp", "A.jpg.xmp"),
                                 to("IMG_1.CR2", "A.cr2")},
                                {.keep = true, .include_raw_files = false});
  ASSERT_FALSE(result);
  // The message counts 1 as done, not 3: the two group members that were put back no longer count.
  // The next check expects the full path of IMG_1.JPG with the reason, that it shares a group with
  // IMG_1.CR2 and got its original name back.
  EXPECT_TRUE(result.error().starts_with("已完成 1 个，失败于 IMG_1.CR2: Operation not permitted (os error 1)"))
      << result.error();
  EXPECT_NE(result.error().find((dir_ / "IMG_1.JPG").string() + ": 与 IMG_1.CR2 同组，已放回原名"), std::string::npos);
  EXPECT_NE(result.error().find((dir_ / "IMG_1.JPG.xmp").string()), std::string::npos);
  Files expected = before_;
  expected.erase("IMG_3.HEIC");
  expected["C.heic"] = "IMG_3.HEIC";
  EXPECT_EQ(snapshot(dir_.path()), expected);
  auto run = last_batch_run();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->done, 1U);
  EXPECT_EQ(run->left.size(), 2U);
}

// Merging sub-folders numbers a group as one, and a stem a file already took
// counts as taken: B's sidecar follows B's photo, and two strangers of the
// same second never pose as a pair.
TEST(CompanionMerge, GroupsTakeOneNumberAndStemsCountAsTaken) {
  TempDir dir;
  for (auto name :
       {"A/IMG_0001.JPG", "A/IMG_0001.CR2", "B/IMG_0001.JPG", "B/IMG_0001.xmp", "A/030405.jpg", "B/030405.cr2"}) {
    write_file(dir / name, name);
  }
  // Planning moves nothing yet. The same rule is passed again when the plan is carried out at the
  // end.
  auto plan =
      plan_archive(dir.path().string(), ArchiveMode::MergeSubfolders, {.keep = true, .include_raw_files = false});
  std::map<std::string, std::string> target;  // source relative -> target name
  for (const auto& op : plan)
    target[fs::path(op.old_path).lexically_relative(dir.path()).string()] = fs::path(op.new_path).filename().string();
  ASSERT_EQ(target.size(), 6U);
  // Cuts at the first dot, which is enough here because none of these names has a dot inside its
  // stem.
  auto stem = [](const std::string& name) { return name.substr(0, name.find('.')); };
  EXPECT_EQ(stem(target["A/IMG_0001.JPG"]), stem(target["A/IMG_0001.CR2"]));
  EXPECT_EQ(stem(target["B/IMG_0001.JPG"]), stem(target["B/IMG_0001.xmp"]));
  EXPECT_NE(stem(target["A/IMG_0001.JPG"]), stem(target["B/IMG_0001.JPG"]));
  EXPECT_NE(stem(target["A/030405.jpg"]), stem(target["B/030405.cr2"]));
  std::set<std::string> stems;
  for (const auto& [from, name] : target) stems.insert(stem(name));
  // Six files share four stems, two groups of two and two single files. Which folder's files get
  // _1 is left open; only the set of stems is fixed.
  EXPECT_EQ(stems, (std::set<std::string>{"IMG_0001", "IMG_0001_1", "030405", "030405_1"}));
  ASSERT_TRUE(execute_archive(plan, {.keep = true, .include_raw_files = false}));
}

}  // namespace
}  // namespace tidelark::core
