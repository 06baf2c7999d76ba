// execute_rename on real folders: direct renames first, then swaps and
// chains through temporary names, never replacing a file.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "commands/command_table.hpp"
#include "core/batch.hpp"
#include "core/renamer.hpp"
#include "core_helpers.hpp"
#include "platform/fault_injection.hpp"

// POSIX leaves it to the program to declare this; posix_spawn below passes it on so that the child
// gets the environment of this process.
extern char** environ;

namespace tidelark::core {
namespace {

using Files = std::map<std::string, std::string>;
using test::snapshot;
using test::TempDir;

void make_files(const TempDir& dir, const Files& files) {
  for (const auto& [name, content] : files) test::write_file(dir / name, content);
}

// Keeps the order of the pairs, which matters where a test fails the nth rename. Nothing on disk
// is touched, so a test can change the folder between planning and running.
std::vector<RenameMove> moves(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<RenameMove> out;
  for (const auto& [from, to] : pairs) out.push_back({(dir / from).string(), (dir / to).string(), std::nullopt});
  return out;
}

TEST(ExecuteRename, BatchesEndWithEveryFileUnderItsNewName) {
  struct Case {
    std::string what;
    Files before;
    std::vector<std::pair<std::string, std::string>> renames;
    Files after;
  };
  // Each content letter marks a file, so the result shows who went where. In the rotation c.jpg
  // takes the name a.jpg, hence a.jpg ends up holding C.
  const Case cases[] = {
      {"swap",
       {{"a.jpg", "A"}, {"b.jpg", "B"}},
       {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}},
       {{"a.jpg", "B"}, {"b.jpg", "A"}}},
      {"chain into a free name",
       {{"a.jpg", "A"}, {"b.jpg", "B"}},
       {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}},
       {{"b.jpg", "A"}, {"c.jpg", "B"}}},
      {"rotation of three",
       {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}},
       {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}, {"c.jpg", "a.jpg"}},
       {{"a.jpg", "C"}, {"b.jpg", "A"}, {"c.jpg", "B"}}},
      {"same name", {{"a.jpg", "A"}}, {{"a.jpg", "a.jpg"}}, {{"a.jpg", "A"}}},
      {"case only", {{"IMG.JPG", "A"}}, {{"IMG.JPG", "img.jpg"}}, {{"img.jpg", "A"}}},
      {"into a sub-folder",
       {{"a.jpg", "A"}, {"sub/keep", "K"}},
       {{"a.jpg", "sub/a.jpg"}},
       {{"sub/a.jpg", "A"}, {"sub/keep", "K"}}},
      {"empty batch", {{"a.jpg", "A"}}, {}, {{"a.jpg", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    make_files(dir, c.before);
    ASSERT_TRUE(execute_renames(moves(dir, c.renames)));
    // Compares the full set of names with their contents, so a file left under a temporary name
    // fails the case as well.
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

TEST(ExecuteRename, DirectRenamesRunBeforeThePhases) {
  // a->b goes through a temporary name; b->c is direct and must free b first.
  // Failing the first rename shows which one ran first.
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  platform::fault::Scope faults;
  platform::fault::arm(platform::fault::Call::Rename, 1, EIO);
  auto result = execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}}));
  ASSERT_FALSE(result);
  // The error names b.jpg although a.jpg comes first in the list: b->c was the first rename tried.
  // With nothing moved, the same batch can be run again below.
  EXPECT_EQ(result.error(), "已完成 0 个，失败于 b.jpg: Input/output error (os error 5)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "A"}, {"b.jpg", "B"}}));
  platform::fault::clear();
  // Rename 1 is now b->c and succeeds; rename 2 takes a.jpg to its temporary name and fails. The
  // direct rename is kept, not taken back, so the count is 1 and c.jpg holds B.
  platform::fault::arm(platform::fault::Call::Rename, 2, EIO);
  result = execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "已完成 1 个，失败于 a.jpg: Input/output error (os error 5)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "A"}, {"c.jpg", "B"}}));
}

// execute_rename answers only null or an error text; last_batch tells its
// caller (the CLI) which move the batch stopped at, in the order it runs them.
TEST(ExecuteRenameCommand, LastBatchTellsWhereAFailedBatchStopped) {
  test::TempDir home;
  ConfigManager config(home / "config.json");
  AppContext context{config, [](int) {}};
  const CommandTable table = make_command_table();
  // Gives an empty Json when the command fails, so the failure is reported here and the missing
  // answer is never read.
  auto last_batch = [&] {
    auto answer = run_command(*table.find("last_batch"), Json::object(), context);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  };
  struct Case {
    int nth;              // the rename that fails
    std::string stopped;  // old name -> new name
  };
  // b->c is direct and runs first; a->b goes through a temporary name (two renames).
  const Case cases[] = {{1, "b.jpg -> c.jpg"}, {2, "a.jpg -> b.jpg"}, {3, "a.jpg -> b.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nth);
    TempDir dir;
    make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}});
    platform::fault::Scope faults;
    platform::fault::arm(platform::fault::Call::Rename, c.nth, EIO);
    ASSERT_FALSE(execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}})));
    const Json ran = last_batch();
    EXPECT_EQ(ran["state"], "failed");
    // The front of the list must be the batch just run, although earlier turns of this loop ran
    // batches too.
    EXPECT_EQ(ran["id"], list_batches().front().id);
    // The list says how many files an undo of the failed batch takes back.
    EXPECT_EQ(list_batches().front().done, ran["done"].get<std::size_t>());
    // The separator is four characters long, hence the arrow + 4 below where the new name starts.
    const auto arrow = c.stopped.find(" -> ");
    EXPECT_EQ(ran["stopped_at"], (Json{{"old_path", (dir / c.stopped.substr(0, arrow)).string()},
                                       {"new_path", (dir / c.stopped.substr(arrow + 4)).string()}}));
  }
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}});
  // Outside the loop, after its fault scopes have ended. The target is free, so this one direct
  // move finishes the batch with a count of 1 and nothing to report as stopped.
  ASSERT_TRUE(execute_renames(moves(dir, {{"a.jpg", "b.jpg"}})));
  const Json ran = last_batch();
  EXPECT_EQ(ran["state"], "finished");
  EXPECT_EQ(ran["done"], 1);
  EXPECT_EQ(ran["stopped_at"], Json(nullptr));
  EXPECT_EQ(ran["id"], list_batches().front().id);
  EXPECT_EQ(list_batches().front().done, 1U);
}

TEST(ExecuteRename, ATargetThatAppearsAfterPlanningStopsTheBatchBeforeItStarts) {
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}});
  // Planned: a swap, and c to a free name that someone takes before we run.
  auto plan = moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, {"c.jpg", "2024-01-02 030405.jpg"}});
  // Made after the plan, so only a look at the disk when the batch starts can find it.
  test::write_file(dir / "2024-01-02 030405.jpg", "NEW");
  auto result = execute_renames(plan);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "重命名检查失败: c.jpg: 目标 2024-01-02 030405.jpg 已存在");
  // The swap had no clash of its own, but the check covers the whole batch before the first
  // rename, so a.jpg and b.jpg stay as they were too.
  EXPECT_EQ(snapshot(dir.path()),
            (Files{{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}, {"2024-01-02 030405.jpg", "NEW"}}));
}

TEST(ExecuteRename, AFailureInPhaseTwoLeavesNoTemporaryName) {
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}});
  const std::string tmp = temporary_suffix();
  // The process id keeps the temporary names of two running processes apart.
  EXPECT_EQ(tmp, ".tmp_rename_" + std::to_string(::getpid()));
  // Renames: three in phase 1, then the second of phase 2 fails. b's old
  // name is taken by then, so b and c go on to their new names.
  platform::fault::Scope faults;
  // Renames 1 to 3 take a, b and c to temporary names, 4 puts A at b.jpg, and 5, B to c.jpg,
  // fails. The fault is armed for that one call, so the attempts that follow can succeed.
  platform::fault::arm(platform::fault::Call::Rename, 5, ENOSPC);
  auto result = execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}, {"c.jpg", "a.jpg"}}));
  ASSERT_FALSE(result);
  // All three files count as done because the recovery brought each to its new name, but the batch
  // still answers with the error that interrupted it.
  EXPECT_EQ(result.error(), "已完成 3 个，失败于 b.jpg: No space left on device (os error 28)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "C"}, {"b.jpg", "A"}, {"c.jpg", "B"}}));

  // A failure in phase 1: what went to a temporary name comes back.
  platform::fault::clear();
  // Rename 1 takes a.jpg to its temporary name and rename 2, the same step for b.jpg, fails. The
  // name a.jpg is still free then, so the first file can return to it and the count is 0.
  platform::fault::arm(platform::fault::Call::Rename, 2, EIO);
  result = execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "已完成 0 个，失败于 b.jpg: Input/output error (os error 5)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "C"}, {"b.jpg", "A"}, {"c.jpg", "B"}}));
}

TEST(ExecuteRename, ALeftoverTemporaryNameIsNeverReplaced) {
  TempDir dir;
  const std::string tmp = temporary_suffix();
  // The suffix comes from this same process, so the leftover sits on exactly the name b.jpg would
  // need in phase 1.
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"b.jpg" + tmp, "OLD"}});
  auto result = execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "重命名检查失败: b.jpg: 临时名称 b.jpg" + tmp + " 已被占用");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "A"}, {"b.jpg", "B"}, {"b.jpg" + tmp, "OLD"}}));
}

TEST(ExecuteRename, SwapsStillWorkWhereTheFileSystemRefusesTheFlag) {
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}, {"d.jpg", "D"}});
  platform::fault::Scope faults;
  // Every rename with the flag fails from here on, so the swap through temporary names and the
  // direct move to e.jpg both have to work without it.
  platform::fault::arm(platform::fault::Call::Rename, 1, EINVAL, true);
  ASSERT_TRUE(execute_renames(moves(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, {"c.jpg", "e.jpg"}})));
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "B"}, {"b.jpg", "A"}, {"d.jpg", "D"}, {"e.jpg", "C"}}));
  // A taken target is still refused by the check, with the flag out of use.
  auto result = execute_renames(moves(dir, {{"a.jpg", "d.jpg"}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "重命名检查失败: a.jpg: 目标 d.jpg 已存在");
}

TEST(ExecuteRenameCommand, ThroughTheCli) {
  test::IsolatedHome home;
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}, {"b.jpg", "B"}});
  Json ops = Json::array();
  for (auto [from, to] : {std::pair("a.jpg", "b.jpg"), std::pair("b.jpg", "a.jpg")}) {
    // The last two keys may be left out, as the batch of 3000 below does.
    ops.push_back({{"old_path", (dir / from).string()},
                   {"new_path", (dir / to).string()},
                   {"old_name", from},
                   {"new_name", to},
                   {"date_taken", nullptr},
                   {"is_padded", true}});
  }
  auto r = test::run_cli("execute_rename", Json{{"operations", ops}}.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "B"}, {"b.jpg", "A"}}));

  r = test::run_cli("execute_rename", R"({"operations": []})");
  EXPECT_EQ(r.out, "null\n");
  // This move could be done by itself; the second one now has no source. That z.jpg does not
  // appear shows that one bad move holds back the whole batch.
  ops[0]["new_path"] = (dir / "z.jpg").string();
  ops[0]["new_name"] = "z.jpg";
  ops[1]["old_path"] = (dir / "missing.jpg").string();
  r = test::run_cli("execute_rename", Json{{"operations", ops}}.dump());
  EXPECT_EQ(r.exit_code, 1);
  // The CLI writes its error as a JSON string, so it is parsed before comparing.
  EXPECT_EQ(Json::parse(r.err), "重命名检查失败: missing.jpg: 源文件不存在");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "B"}, {"b.jpg", "A"}}));
}

TEST(ExecuteRenameCommand, ABatchTooLongForACommandLineComesThroughStandardInput) {
  test::IsolatedHome home;
  TempDir dir;
  Json ops = Json::array();
  Files before;
  Files after;
  // One ring: each photo takes the next number and photo-2999.jpg becomes photo-0.jpg. Every
  // target is the old name of another file, so no move is direct. The content keeps the old
  // number, so photo-1.jpg must end up holding 0.
  for (int i = 0; i < 3000; ++i) {
    std::string from = "photo-" + std::to_string(i) + ".jpg";
    std::string to = "photo-" + std::to_string((i + 1) % 3000) + ".jpg";
    before[from] = std::to_string(i);
    after[to] = std::to_string(i);
    ops.push_back(
        {{"old_path", (dir / from).string()}, {"new_path", (dir / to).string()}, {"old_name", from}, {"new_name", to}});
  }
  make_files(dir, before);
  const std::string json = Json{{"operations", ops}}.dump();
  // Guards the point of the test: Linux does not take a single argument of this size, so a shorter
  // batch would prove nothing.
  ASSERT_GT(json.size(), 128U * 1024U);
  // Kept beside the folder, not in it, or the snapshot would count it as one more file. It
  // therefore needs its own removal below.
  test::write_file(dir.path().parent_path() / (dir.path().filename().string() + ".json"), json);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string input = (dir.path().parent_path() / (dir.path().filename().string() + ".json")).string();
  // Descriptor 0 of the child becomes the JSON file, which the "-" argument tells the CLI to read.
  // Standard error is left alone, so a failure can still be seen.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Plain strings, because argv wants pointers to writable characters; they must live until the
  // spawn call returns.
  std::string cli = TIDELARK_CLI_PATH, invoke = "invoke", command = "execute_rename", dash = "-";
  char* argv[] = {cli.data(), invoke.data(), command.data(), dash.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // posix_spawn returns while the child may still be running, so the input file and the folder can
  // be touched only after this wait.
  waitpid(pid, &status, 0);
  std::filesystem::remove(input);
  // The exit code has a meaning only if the child ended normally, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(snapshot(dir.path()), after);
}

TEST(ExecuteRenameCommand, BadOperationsTouchNothing) {
  test::IsolatedHome home;
  TempDir dir;
  make_files(dir, {{"a.jpg", "A"}});
  const Json good = {{"old_path", (dir / "a.jpg").string()},
                     {"new_path", (dir / "b.jpg").string()},
                     {"old_name", "a.jpg"},
                     {"new_name", "b.jpg"}};
  // The bad operations are copies of the good one with a single change, so each error can come
  // only from that change.
  Json missing_name = good;
  missing_name.erase("old_name");
  Json bad_time = good;
  bad_time["date_taken"] = 5;
  // Where a list holds a bad operation, a good one stands before it: a command that renamed while
  // still reading would move a.jpg before it met the error.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command execute_rename missing required key operations"},
      {Json{{"operations", Json::object()}}, "invalid type: map, expected a sequence"},
      {Json{{"operations", Json::array({good, missing_name})}}, "missing field `old_name`"},
      {Json{{"operations", Json::array({good, "x"})}}, "invalid type: string \"x\", expected struct RenameOperation"},
      {Json{{"operations", Json::array({good, bad_time})}}, "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [args, fault] : cases) {
    auto r = test::run_cli("execute_rename", args.dump());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Json::parse(r.err), "invalid args `operations` for command `execute_rename`: " + fault);
  }
  // One look after all the cases is enough, since nothing in the loop would bring a moved a.jpg
  // back.
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "A"}}));
}

}  // namespace
}  // namespace tidelark::core
