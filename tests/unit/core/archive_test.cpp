// preview_archive and execute_archive on real folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/command.hpp"
#include "core/archiver.hpp"
#include "core_helpers.hpp"
#include "platform/fault_injection.hpp"

namespace tidelark::core {
namespace {

using Files = std::map<std::string, std::string>;
using test::snapshot;
using test::TempDir;

// (old, new, target_folder) relative to the folder, sorted: listing order is the file system's.
using Planned = std::vector<std::tuple<std::string, std::string, std::string>>;

// Strips the folder's prefix by comparing path text alone, so it also works for new paths that do
// not exist yet and never follows a symlink. target_folder is copied unchanged, since it is
// already a name and not a path below the folder.
Planned relative(const TempDir& dir, const std::vector<ArchiveOperation>& plan) {
  Planned out;
  auto rel = [&](const std::string& p) { return std::filesystem::path(p).lexically_relative(dir.path()).string(); };
  for (const auto& op : plan) out.emplace_back(rel(op.old_path), rel(op.new_path), op.target_folder);
  std::ranges::sort(out);
  return out;
}

// Keys may hold a sub-folder, as in "A/x.jpg". No folder is made here, so this relies on
// write_file to create the parents.
void make_files(const TempDir& dir, const Files& files) {
  for (const auto& [name, content] : files) test::write_file(dir / name, content);
}

TEST(PreviewArchive, DatedNamesGoToYearOrYearMonthFolders) {
  TempDir dir;
  // "1999-99-xx" is planned: the month's range is not checked and the day need not be digits.
  // "2023-01-0" is one character short of a full date, "2023-1-05" has a one-digit month, and
  // full-width digits do not count as digits, so these stay out, as does the dated file inside
  // sub.
  make_files(dir, {{"2023-01-05 120000.jpg", "1"},
                   {"2023-01-05 120000(1).JPG", "2"},
                   {"2024-12-31.txt", "3"},
                   {"1999-99-xx", "4"},
                   {"IMG_0001.JPG", "5"},
                   {"2023-1-05 1200.jpg", "6"},
                   {"2023-01-0", "7"},
                   {"２０２３-01-05 120000.jpg", "8"},
                   {"sub/2023-01-05 120000.jpg", "9"}});
  // A folder with a dated name is not archived. A symlink to a file is, and by the link's own
  // name: it goes to 202501 although the file it points to is dated 2024-12.
  std::filesystem::create_directory(dir / "2023-02-01 folder");
  std::filesystem::create_symlink(dir / "2024-12-31.txt", dir / "2025-01-01 link.txt");
  EXPECT_EQ(relative(dir, plan_archive(dir.path().string(), ArchiveMode::ByYearMonth)),
            (Planned{{"1999-99-xx", "199999/1999-99-xx", "199999"},
                     {"2023-01-05 120000(1).JPG", "202301/2023-01-05 120000(1).JPG", "202301"},
                     {"2023-01-05 120000.jpg", "202301/2023-01-05 120000.jpg", "202301"},
                     {"2024-12-31.txt", "202412/2024-12-31.txt", "202412"},
                     {"2025-01-01 link.txt", "202501/2025-01-01 link.txt", "202501"}}));
  EXPECT_EQ(relative(dir, plan_archive(dir.path().string(), ArchiveMode::ByYear)),
            (Planned{{"1999-99-xx", "1999/1999-99-xx", "1999"},
                     {"2023-01-05 120000(1).JPG", "2023/2023-01-05 120000(1).JPG", "2023"},
                     {"2023-01-05 120000.jpg", "2023/2023-01-05 120000.jpg", "2023"},
                     {"2024-12-31.txt", "2024/2024-12-31.txt", "2024"},
                     {"2025-01-01 link.txt", "2025/2025-01-01 link.txt", "2025"}}));
  // A missing folder, or a file given as the folder, yields an empty plan and no error.
  EXPECT_TRUE(plan_archive((dir / "missing").string(), ArchiveMode::ByYear).empty());
  EXPECT_TRUE(plan_archive((dir / "IMG_0001.JPG").string(), ArchiveMode::ByYear).empty());
}

TEST(PreviewArchive, MergeTakesOneLevelAndNumbersClashes) {
  TempDir dir;
  make_files(dir, {{"A/x.jpg", "a"},
                   {"A/README", "r1"},
                   {"B/x.jpg", "b"},
                   {"B/README", "r2"},
                   {"B/deep/z.jpg", "deep"},
                   {"C/x.jpg", "c"},
                   {"top.jpg", "top"},
                   {"x.jpg", "already here"}});
  std::filesystem::create_directory(dir / "elsewhere");
  test::write_file(dir / "elsewhere/outside.jpg", "o");
  // Neither symlink is followed: the one inside A is not planned as a file, and "linked" does not
  // count as a sub-folder. "elsewhere" is a real sub-folder, so outside.jpg is planned once,
  // through it. That makes six moves: two from A, two from B, one from C and one from elsewhere.
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "A/link-to-folder");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "linked");
  auto plan = plan_archive(dir.path().string(), ArchiveMode::MergeSubfolders);
  // Which sub-folder comes first is the listing's order; the numbering follows it.
  ASSERT_EQ(plan.size(), 6U);
  // A set, because which x.jpg gets which number depends on the listing. Six distinct names for
  // six moves also prove that no two moves share a target.
  std::set<std::string> targets;
  for (const auto& op : plan) {
    targets.insert(std::filesystem::path(op.new_path).lexically_relative(dir.path()).string());
    // When merging, target_folder names the sub-folder the file comes from; in the dated modes it
    // names the folder the file goes to.
    EXPECT_EQ(std::filesystem::path(op.old_path).parent_path().filename(), op.target_folder);
    EXPECT_NE(op.target_folder, "linked");
  }
  // The file already in the folder counts as taken: no plan runs into it.
  EXPECT_EQ(targets, (std::set<std::string>{"x_1.jpg", "x_2.jpg", "x_3.jpg", "README", "README_1", "outside.jpg"}));
}

TEST(ExecuteArchive, FoldersComeFirstAndNothingIsReplaced) {
  TempDir dir;
  make_files(dir, {{"A/x.jpg", "a"}, {"x.jpg", "already here"}, {"2023-01-05 1.jpg", "1"}});
  // Two moves here cannot run: the second has a taken target and the third has no source. The
  // error reports just the first of them, and the valid move ahead of both must not run either.
  std::vector<ArchiveOperation> plan = {
      {(dir / "2023-01-05 1.jpg").string(), (dir / "202301/2023-01-05 1.jpg").string(), "202301"},
      {(dir / "A/x.jpg").string(), (dir / "x.jpg").string(), "A"},
      {(dir / "never.jpg").string(), (dir / "late/folder/never.jpg").string(), "late"},
  };
  auto result = execute_archive(plan);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "归档检查失败: x.jpg: 目标 x.jpg 已存在");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"2023-01-05 1.jpg", "1"}, {"A/x.jpg", "a"}, {"x.jpg", "already here"}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "202301"));

  // Without the clash, every folder is made before the first move.
  plan.erase(plan.begin() + 1, plan.end());
  // The new path decides where the file lands: "late/folder" is made two levels deep although
  // target_folder says only "late".
  plan.push_back({(dir / "A/x.jpg").string(), (dir / "late/folder/x.jpg").string(), "late"});
  ASSERT_TRUE(execute_archive(plan));
  EXPECT_EQ(snapshot(dir.path()),
            (Files{{"202301/2023-01-05 1.jpg", "1"}, {"late/folder/x.jpg", "a"}, {"x.jpg", "already here"}}));
}

TEST(ExecuteArchive, AFolderThatCannotBeMadeStopsBeforeAnyMove) {
  TempDir dir;
  make_files(dir, {{"a.jpg", "a"}, {"b.jpg", "b"}, {"blocker", "file"}});
  std::vector<ArchiveOperation> plan = {
      {(dir / "a.jpg").string(), (dir / "2023/a.jpg").string(), "2023"},
      {(dir / "b.jpg").string(), (dir / "blocker/b.jpg").string(), "blocker"},
  };
  // The check finds that the parent of b.jpg's new path is a regular file. The folder 2023, needed
  // by the valid first move, must not have been made by then.
  auto result = execute_archive(plan);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "归档检查失败: b.jpg: 目标文件夹的位置被文件占用: " + (dir / "blocker").string());
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "a"}, {"b.jpg", "b"}, {"blocker", "file"}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "2023"));

  platform::fault::Scope faults;
  // Nothing on disk is wrong this time, so the check passes and the failure comes while running,
  // at the first mkdir. The error therefore has the other form: a count of finished moves, here 0,
  // and the folder that failed.
  platform::fault::arm(platform::fault::Call::Mkdir, 1, EROFS);
  result = execute_archive({{(dir / "a.jpg").string(), (dir / "2024/a.jpg").string(), "2024"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "已完成 0 个，失败于 2024: Read-only file system (os error 30)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "a"}, {"b.jpg", "b"}, {"blocker", "file"}}));
}

TEST(ArchiveCommands, ThroughTheCli) {
  test::IsolatedHome home;
  TempDir dir;
  make_files(dir, {{"A/x.jpg", "a"}, {"B/x.jpg", "b"}});
  auto r = test::run_cli("preview_archive",
                         Json{{"params", {{"folder_path", dir.path().string()}, {"mode", "MergeSubfolders"}}}}.dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json plan = Json::parse(r.out);
  ASSERT_EQ(plan.size(), 2U);
  for (const auto& op : plan) {
    // The keys are compared as a list, so their order is part of the output. Since old_path comes
    // before new_path, Json must keep insertion order; sorted keys would fail here.
    EXPECT_EQ(op.size(), 3U);
    std::vector<std::string> keys;
    for (const auto& [key, value] : op.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"old_path", "new_path", "target_folder"}));
  }
  // The numbering follows the plan's order, whichever of A and B is listed first, so old_path is
  // left unchecked.
  EXPECT_EQ(plan[0]["new_path"], (dir / "x.jpg").string());
  EXPECT_EQ(plan[1]["new_path"], (dir / "x_1.jpg").string());

  // The preview's output goes back in unchanged: whatever preview_archive prints, execute_archive
  // has to accept as its operations.
  r = test::run_cli("execute_archive", Json{{"operations", plan}}.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  auto files = snapshot(dir.path());
  EXPECT_EQ(files.size(), 2U);
  EXPECT_TRUE(files.contains("x.jpg") && files.contains("x_1.jpg"));
  // Merging moves the files out but leaves the emptied sub-folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "A"));

  // An empty batch succeeds and answers null, just like one that moved files.
  r = test::run_cli("execute_archive", R"({"operations": []})");
  EXPECT_EQ(r.out, "null\n");
}

TEST(ArchiveCommands, ArgumentErrors) {
  test::IsolatedHome home;
  // The paths need not exist, because the arguments are refused before any of them matters. Each
  // message names the argument at fault, "params" or "operations", and then the field or variant
  // inside it.
  const std::tuple<std::string, Json, std::string> cases[] = {
      {"preview_archive", Json{{"params", {{"folder_path", "/x"}, {"mode", "ByDay"}}}},
       "invalid args `params` for command `preview_archive`: unknown variant `ByDay`, expected one of `ByYear`, "
       "`ByYearMonth`, `MergeSubfolders`"},
      {"preview_archive", Json{{"params", {{"mode", "ByYear"}}}},
       "invalid args `params` for command `preview_archive`: missing field `folder_path`"},
      {"execute_archive", Json{{"operations", {{{"old_path", "/a"}, {"new_path", "/b"}}}}},
       "invalid args `operations` for command `execute_archive`: missing field `target_folder`"},
  };
  for (const auto& [command, args, error] : cases) {
    auto r = test::run_cli(command, args.dump());
    EXPECT_EQ(r.exit_code, 1);
    // The CLI writes the error to stderr as a JSON string, so it is parsed before comparing.
    EXPECT_EQ(Json::parse(r.err), error);
  }
}

}  // namespace
}  // namespace tidelark::core
