// Batches on real folders: the check before anything moves, the journal,
// recovery of a batch left unfinished, the list, and undo.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "commands/command.hpp"
#include "core/batch.hpp"
#include "core/file_mover.hpp"
#include "core/journal.hpp"
#include "core/renamer.hpp"
#include "core_helpers.hpp"
#include "platform/fault_injection.hpp"
#include "platform/name_rules.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace tidelark::core {
namespace {

using Files = std::map<std::string, std::string>;
using test::snapshot;
using test::TempDir;
using test::write_file;

// Batches run by any test of this program journal into a temporary home,
// never the user's.
class TemporaryStateFolder : public ::testing::Environment {
 public:
  void SetUp() override { home_ = std::make_unique<test::IsolatedHome>(); }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<test::IsolatedHome> home_;
};
// The variable exists so that registration happens before the tests start. GoogleTest takes
// ownership of the environment and deletes it.
[[maybe_unused]] auto* const g_state = ::testing::AddGlobalTestEnvironment(new TemporaryStateFolder);

// The name as typed travels beside the joined path. Once joined, x/y.jpg looks like an ordinary
// path into a folder x, and the check could not tell that the slash was typed in the name.
RenameMove move(const TempDir& dir, const std::string& from, const std::string& to) {
  return {(dir / from).string(), (dir / to).string(), to};
}

TEST(BatchCheck, ABatchThatFailsTheCheckTouchesNothing) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> renames;  // old name, new name as typed
    std::string error;
  };
  // One byte over the 255 that the message gives as the limit.
  const std::string too_long(256, 'x');
  // Several cases put a valid rename such as c.jpg to d.jpg first, to show that it does not run
  // when a later one fails. In the second case b.jpg keeps its name and drops out of the batch, so
  // it still occupies the name a.jpg wants. The NUL case passes a length of 7 because the text
  // would otherwise end at the NUL.
  const Case cases[] = {
      {"two targets alike", {{"a.jpg", "x.jpg"}, {"b.jpg", "x.jpg"}}, "b.jpg: 与 a.jpg 的新名称相同 (x.jpg)"},
      {"a target whose own rename is dropped", {{"a.jpg", "b.jpg"}, {"b.jpg", "b.jpg"}}, "a.jpg: 目标 b.jpg 已存在"},
      {"a slash in the name", {{"c.jpg", "d.jpg"}, {"a.jpg", "x/y.jpg"}}, "a.jpg: 新文件名不能含有 \"/\""},
      {"a NUL in the name", {{"a.jpg", std::string("x\0y.jpg", 7)}}, "a.jpg: 路径不能含有空字符"},
      {"an empty name", {{"a.jpg", ""}}, "a.jpg: 新文件名为空"},
      {"a dot-dot name", {{"a.jpg", ".."}}, "a.jpg: 新文件名不能是 \".\" 或 \"..\""},
      {"a name too long", {{"a.jpg", too_long}}, "a.jpg: 新文件名超过 255 字节"},
      {"a missing source", {{"c.jpg", "d.jpg"}, {"gone.jpg", "e.jpg"}}, "gone.jpg: 源文件不存在"},
      {"a target on disk outside the batch", {{"a.jpg", "d.jpg"}, {"b.jpg", "c.jpg"}}, "b.jpg: 目标 c.jpg 已存在"},
      {"one file twice", {{"a.jpg", "d.jpg"}, {"a.jpg", "e.jpg"}}, "a.jpg: 同一个文件在这批操作中出现了两次"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Files before = {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}};
    for (const auto& [name, content] : before) write_file(dir / name, content);
    std::vector<RenameMove> moves;
    for (const auto& [from, to] : c.renames) moves.push_back(move(dir, from, to));
    // The state folder is shared by the tests of this program, so the number of batches is
    // compared with its earlier value and not with zero.
    auto batches = list_batches().size();
    auto result = execute_renames(moves);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "重命名检查失败: " + c.error);
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(list_batches().size(), batches);
  }
}

TEST(BatchCheck, UnchangedNamesAreNeitherRunNorCounted) {
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  write_file(dir / "b.jpg", "B");
  ASSERT_TRUE(execute_renames({move(dir, "a.jpg", "a.jpg"), move(dir, "b.jpg", "c.jpg")}));
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "A"}, {"c.jpg", "B"}}));
  auto listed = list_batches();
  ASSERT_FALSE(listed.empty());
  // a.jpg keeps its name and is dropped, which leaves one rename out of the two requested. The
  // list has the newest batch at its front.
  EXPECT_EQ(listed.front().count, 1U);
  EXPECT_EQ(listed.front().kind, "rename");
  EXPECT_EQ(listed.front().state, "finished");
  EXPECT_EQ(listed.front().folder, dir.path().string());
  // A batch with nothing to do leaves no journal.
  ASSERT_TRUE(execute_renames({move(dir, "a.jpg", "a.jpg")}));
  EXPECT_EQ(list_batches().front().id, listed.front().id);
}

// A batch planned on real files and journaled, but not run: as if the
// process died right after writing its journal.
struct Unrun {
  std::string id;
  std::string text;
  std::filesystem::path file;
};

// Builds the journal's text and path and makes its folder, but does not write the file. The caller
// writes it, whole or cut short, once the files are in the state it wants.
Unrun journal_without_running(const BatchPlan& plan) {
  journal::Record record{journal::new_id(), "2024-01-02 03:04:05", plan};
  const auto dir = platform::journal_dir();
  std::filesystem::create_directories(dir);
  return {record.id, journal::encode(record), journal::file_for(dir, record.id)};
}

// Uses the real check, which needs the sources on disk and the targets free. Call it before moving
// files about to imitate a crash.
BatchPlan rename_plan(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& renames) {
  std::vector<MoveRequest> requests;
  for (const auto& [from, to] : renames) requests.push_back({(dir / from).string(), (dir / to).string(), to});
  auto plan = plan_or_error(BatchKind::Rename, requests, false);
  EXPECT_TRUE(plan) << plan.error();
  return *plan;
}

Files crashed_state() { return {{"a.jpg" + temporary_suffix(), "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}}; }

TEST(BatchRecovery, ACutJournalOnlyGivesTemporaryNamesBack) {
  TempDir dir;
  const Files before = {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}};
  for (const auto& [name, content] : before) write_file(dir / name, content);
  auto unrun = journal_without_running(
      rename_plan(dir, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, {"c.jpg", "2024-01-02 030405.jpg"}}));
  // One step's files half gone to their temporary names, as a crash leaves them.
  auto crash = [&] { std::filesystem::rename(dir / "a.jpg", (dir / "a.jpg").string() + temporary_suffix()); };
  // Nothing moves forward. Once the folder line is whole, the hidden file
  // (its temporary name carries the process id, as the journal's name does)
  // comes back under its old name, reported; before that nobody knows where
  // to look, and the file stays as it is.
  const std::size_t folder_known = unrun.text.find("\ntime ") + 1;
  for (std::size_t cut = 0; cut < unrun.text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    if (cut == 0) crash();
    write_file(unrun.file, unrun.text.substr(0, cut));
    auto report = recover_batches();
    const bool found = cut >= folder_known;
    ASSERT_EQ(snapshot(dir.path()), found ? before : crashed_state());
    ASSERT_EQ(report.recovered, found && cut == folder_known ? 1U : 0U);
    ASSERT_EQ(report.left.size(), found && cut == folder_known ? 2U : 1U);
    EXPECT_EQ(report.left.back().path, unrun.file.string());
    std::filesystem::remove(std::filesystem::path(unrun.file).replace_extension(".broken"));
  }
  // The whole journal: the batch is finished forward.
  crash();
  write_file(unrun.file, unrun.text);
  auto report = recover_batches();
  EXPECT_EQ(report.recovered, 3U);
  EXPECT_TRUE(report.left.empty());
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "B"}, {"b.jpg", "A"}, {"2024-01-02 030405.jpg", "C"}}));
  EXPECT_EQ(list_batches().front().state, "recovered");
  // Settled once: a second run finds nothing.
  EXPECT_TRUE(recover_batches().empty());
}

TEST(BatchRecovery, WhatCannotGoForwardGoesBackAndTheRestIsListed) {
  TempDir dir;
  for (auto name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) write_file(dir / name, name);
  auto unrun = journal_without_running(
      rename_plan(dir, {{"a.jpg", "x.jpg"}, {"b.jpg", "c.jpg"}, {"c.jpg", "b.jpg"}, {"d.jpg", "y.jpg"}}));
  write_file(unrun.file, unrun.text);
  const std::string tmp = temporary_suffix();
  // After the crash: b went to its temporary name, another program took
  // a's new name, and d vanished.
  std::filesystem::rename(dir / "b.jpg", (dir / "b.jpg").string() + tmp);
  write_file(dir / "x.jpg", "someone else's");
  std::filesystem::remove(dir / "d.jpg");
  auto report = recover_batches();
  EXPECT_EQ(snapshot(dir.path()),
            (Files{{"a.jpg", "a.jpg"}, {"b.jpg", "c.jpg"}, {"c.jpg", "b.jpg"}, {"x.jpg", "someone else's"}}));
  ASSERT_EQ(report.left.size(), 1U);
  EXPECT_EQ(report.left[0].path, (dir / "d.jpg").string());
  EXPECT_EQ(report.left[0].reason, "原名、临时名和新名下都找不到这个文件，这批操作等它回来再整理");
}

// A name reserved by an empty file (file systems without a no-replace
// rename) and journaled: recovery removes that empty file, and only that.
// An empty file the journal does not name, or a reservation someone has
// written into since, is the user's and stays.
TEST(BatchRecovery, OnlyAnEmptyReservationTheBatchJournaledIsRemoved) {
  struct Case {
    std::string what;
    bool journaled;
    std::string content;  // of the file at the target
  };
  const Case cases[] = {
      {"its own empty reservation goes", true, ""},
      {"an empty file it never reserved stays", false, ""},
      {"a reservation written into stays", true, "user's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::IsolatedHome home;
    TempDir dir;
    write_file(dir / "a.jpg", "A");
    auto plan = rename_plan(dir, {{"a.jpg", "b.jpg"}});
    auto unrun = journal_without_running(plan);
    std::string text = unrun.text;
    if (c.journaled) text += journal::encode_reservation(0, (dir / "b.jpg").string());
    write_file(unrun.file, text);
    write_file(dir / "b.jpg", c.content);
    auto report = recover_batches();
    const bool removed = c.journaled && c.content.empty();
    const Files expected = removed ? Files{{"b.jpg", "A"}} : Files{{"a.jpg", "A"}, {"b.jpg", c.content}};
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_EQ(report.recovered, removed ? 1U : 0U);
  }
}

TEST(BatchUndo, TakesBackWhatIsStillWhereTheBatchPutIt) {
  TempDir dir;
  // Each file contains its own first name, so a snapshot shows where every file went.
  for (auto name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) write_file(dir / name, name);
  const Files before = snapshot(dir.path());
  ASSERT_TRUE(execute_renames({move(dir, "a.jpg", "b.jpg"), move(dir, "b.jpg", "a.jpg"), move(dir, "c.jpg", "x.jpg"),
                               move(dir, "d.jpg", "y.jpg"), move(dir, "e.jpg", "z.jpg")}));
  const std::string id = list_batches().front().id;
  // After the batch: y.jpg renamed by another program, e's old name taken.
  std::filesystem::rename(dir / "y.jpg", dir / "mine.jpg");
  write_file(dir / "e.jpg", "new e");
  auto undone = undo_batch(id);
  ASSERT_TRUE(undone) << undone.error();
  // The three are the swapped pair and c.jpg. Files that cannot go back are skipped one by one
  // with a reason, and do not hold up the others.
  EXPECT_EQ(undone->undone, 3U);
  ASSERT_EQ(undone->skipped.size(), 2U);
  EXPECT_EQ(undone->skipped[0].path, (dir / "y.jpg").string());
  EXPECT_EQ(undone->skipped[0].reason, "文件已被改名、移走或换成了别的文件");
  // Skipped files are listed under the path the batch gave them. z.jpg stays there because e.jpg
  // now belongs to a new file, which an undo must not replace.
  EXPECT_EQ(undone->skipped[1].path, (dir / "z.jpg").string());
  EXPECT_EQ(undone->skipped[1].reason, "目标 e.jpg 已存在");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "a.jpg"},
                                         {"b.jpg", "b.jpg"},
                                         {"c.jpg", "c.jpg"},
                                         {"mine.jpg", "d.jpg"},
                                         {"e.jpg", "new e"},
                                         {"z.jpg", "e.jpg"}}));
  auto listed = list_batches();
  ASSERT_GE(listed.size(), 2U);
  // The undo is journaled as a batch and stands ahead of the one it took back. Its count is 3,
  // without the two skipped files.
  EXPECT_EQ(listed[0].id, undone->id);
  EXPECT_EQ(listed[0].kind, "undo");
  EXPECT_EQ(listed[0].count, 3U);
  EXPECT_EQ(listed[1].id, id);
  EXPECT_EQ(listed[1].state, "undone");
  // A batch can be undone once, even when some of its files were skipped the first time.
  auto again = undo_batch(id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "撤销失败: 这批操作已经撤销过了");
  // The undo is a batch of its own and can be taken back too.
  ASSERT_TRUE(undo_batch(undone->id));
  // Taking back the undo applies the swap again, so a.jpg once more holds what began as b.jpg.
  EXPECT_EQ(snapshot(dir.path()).at("a.jpg"), "b.jpg");
  (void)before;
}

// An id becomes part of a journal's file name. One that contains path parts, and the empty one,
// get the same answer as an id that is simply unknown.
TEST(BatchUndo, UnknownIdsAreRefused) {
  for (auto id : {"nope", "../../x", "1234-5", ""}) {
    auto undone = undo_batch(id);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), std::string("撤销失败: 找不到这批操作: ") + id);
  }
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failure it returns null, so the caller's own comparisons fail too and nothing tries to
// parse the output.
Json cli_ok(const std::string& command, const Json& args) {
  auto r = test::run_cli(command, args.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? Json::parse(r.out) : Json();
}

// preflight_batch answers the check execute_rename and execute_archive run
// first. The cases where the window's and the CLI's own rules used to answer
// otherwise are marked: the batch's rules are the ones that hold.
TEST(BatchCheck, PreflightBatchAnswersTheConflictsWithTheFilesTheyConcern) {
  test::IsolatedHome home;
  struct Case {
    std::string what;
    std::string kind;                                                          // "rename" or "archive"
    std::vector<std::pair<std::string, std::string>> moves;                    // old, new path below the folder
    std::vector<std::tuple<std::size_t, std::string, std::string>> conflicts;  // index, kind, other path ("" for null)
  };
  // Names that differ only in case are one name where the system folds case.
  const bool case_folded = platform::name_key("X.jpg") == platform::name_key("x.JPG");
  using Conflicts = std::vector<std::tuple<std::size_t, std::string, std::string>>;
  const Case cases[] = {
      {"a swap and a chain", "rename", {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, {"c.jpg", "n.jpg"}}, {}},
      {"targets that differ only in case",
       "rename",
       {{"a.jpg", "X.jpg"}, {"b.jpg", "x.JPG"}},
       case_folded ? Conflicts{{1, "same_target", "a.jpg"}} : Conflicts{}},
      {"every later move to a taken target, against the first",
       "rename",
       {{"a.jpg", "t.jpg"}, {"b.jpg", "t.jpg"}, {"c.jpg", "t.jpg"}},
       {{1, "same_target", "a.jpg"}, {2, "same_target", "a.jpg"}}},
      {"a target on disk that the batch leaves",
       "rename",
       {{"b.jpg", "n.jpg"}, {"a.jpg", "c.jpg"}},
       {{1, "target_exists", "c.jpg"}}},
      // The window took a file of the run as moved away even when its name
      // does not change; the batch drops such a move, so the file stays.
      {"a target whose own move is dropped",
       "rename",
       {{"a.jpg", "b.jpg"}, {"b.jpg", "b.jpg"}},
       {{0, "target_exists", "b.jpg"}}},
      // Neither the window nor the CLI looked at names, sources or folders.
      {"a slash in the new name", "rename", {{"a.jpg", "sub/x.jpg"}}, {{0, "bad_name", ""}}},
      {"a source that is gone", "rename", {{"gone.jpg", "x.jpg"}, {"a.jpg", "y.jpg"}}, {{0, "source_missing", ""}}},
      {"one file twice", "rename", {{"a.jpg", "x.jpg"}, {"a.jpg", "y.jpg"}}, {{1, "source_twice", "a.jpg"}}},
      {"archive: a file holds the dated folder's place",
       "archive",
       {{"a.jpg", "c.jpg/a.jpg"}, {"b.jpg", "2024/b.jpg"}},
       {{0, "target_folder", "c.jpg"}}},
      {"archive: into a folder still to be made", "archive", {{"a.jpg", "2024/a.jpg"}, {"b.jpg", "2024/b.jpg"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Files before = {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}};
    for (const auto& [name, content] : before) write_file(dir / name, content);
    Json operations = Json::array();
    for (const auto& [from, to] : c.moves) {
      Json op{{"old_path", (dir / from).string()}, {"new_path", (dir / to).string()}};
      if (c.kind == "rename") {
        op["old_name"] = std::filesystem::path(from).filename().string();
        op["new_name"] = to;
      } else {
        op["target_folder"] = std::filesystem::path(to).parent_path().string();
      }
      operations.push_back(op);
    }
    const Json answer = cli_ok("preflight_batch", Json{{"kind", c.kind}, {"operations", operations}});
    ASSERT_EQ(answer.at("conflicts").size(), c.conflicts.size()) << answer.dump();
    for (std::size_t i = 0; i < c.conflicts.size(); ++i) {
      const auto& [index, kind, other] = c.conflicts[i];
      const Json& got = answer["conflicts"][i];
      EXPECT_EQ(got["index"], index);
      EXPECT_EQ(got["old_path"], operations[index]["old_path"]);
      EXPECT_EQ(got["new_path"], operations[index]["new_path"]);
      EXPECT_EQ(got["kind"], kind);
      EXPECT_EQ(got["other"], other.empty() ? Json(nullptr) : Json((dir / other).string()));
      // The backend's own words are the run's: execute stops on the first one.
      EXPECT_TRUE(got["text"].get<std::string>().starts_with(
          std::filesystem::path(c.moves[index].first).filename().string() + ": "))
          << got["text"];
    }
    // Checking moves nothing, and journals nothing.
    EXPECT_EQ(snapshot(dir.path()), before);
    if (!c.conflicts.empty()) {
      auto ran = test::run_cli(c.kind == "rename" ? "execute_rename" : "execute_archive",
                               Json{{"operations", operations}}.dump());
      EXPECT_EQ(ran.exit_code, 1);
      EXPECT_EQ(Json::parse(ran.err).get<std::string>(), (c.kind == "rename" ? "重命名检查失败: " : "归档检查失败: ") +
                                                             answer["conflicts"][0]["text"].get<std::string>());
      EXPECT_EQ(snapshot(dir.path()), before);
    }
  }
}

TEST(BatchCheck, PreflightBatchRefusesAnUnknownKind) {
  test::IsolatedHome home;
  auto r = test::run_cli("preflight_batch", R"({"kind": "shuffle", "operations": []})");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(Json::parse(r.err).get<std::string>().find("`kind`"), std::string::npos) << r.err;
}

TEST(BatchUndo, AfterARestartTrashedAndRenamedFilesComeBack) {
  if (std::filesystem::path::preferred_separator != '/') {
    GTEST_SKIP() << "reads the freedesktop trash of the home; tests/windows/cli covers the recycle bin";
  }
  // Each step is a process of its own; the trash is GIO's, in the temporary home.
  test::IsolatedHome home;
  auto photos = home.home() / "Photos";
  write_file(photos / "a b.jpg", "A");
  write_file(photos / "c.jpg", "C");
  write_file(photos / "d.jpg", "D");
  EXPECT_EQ(cli_ok("delete_files", Json{{"paths", {(photos / "a b.jpg").string(), (photos / "c.jpg").string()}}}), 2);
  EXPECT_EQ(cli_ok("execute_rename", Json{{"operations",
                                           {{{"old_path", (photos / "d.jpg").string()},
                                             {"new_path", (photos / "e.jpg").string()},
                                             {"old_name", "d.jpg"},
                                             {"new_name", "e.jpg"}}}}}),
            Json(nullptr));
  EXPECT_EQ(snapshot(photos), (Files{{"e.jpg", "D"}}));
  Json listed = cli_ok("list_batches", Json::object());
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0]["kind"], "rename");
  EXPECT_EQ(listed[1]["kind"], "trash");
  EXPECT_EQ(listed[1]["count"], 2);
  EXPECT_EQ(listed[1]["folder"], photos.string());
  EXPECT_EQ(listed[1]["state"], "finished");
  EXPECT_EQ(listed[1]["time"].get<std::string>().size(), 19U);

  Json undone = cli_ok("undo_batch", Json{{"batchId", listed[1]["id"]}});
  EXPECT_EQ(undone["undone"], 2);
  EXPECT_EQ(undone["skipped"], Json::array());
  undone = cli_ok("undo_batch", Json{{"batchId", listed[0]["id"]}});
  EXPECT_EQ(undone["undone"], 1);
  EXPECT_EQ(snapshot(photos), (Files{{"a b.jpg", "A"}, {"c.jpg", "C"}, {"d.jpg", "D"}}));
  auto trash = home.home() / ".local/share/Trash";
  EXPECT_TRUE(snapshot(trash).empty());
  listed = cli_ok("list_batches", Json::object());
  ASSERT_EQ(listed.size(), 4U);
  EXPECT_EQ(listed[2]["state"], "undone");
  EXPECT_EQ(listed[3]["state"], "undone");
  EXPECT_EQ(cli_ok("get_recovery_report", Json::object()), Json(nullptr));
  EXPECT_EQ(cli_ok("recover_batches", Json::object()), (Json{{"recovered", 0}, {"left", Json::array()}}));
  EXPECT_EQ(cli_ok("batch_progress", Json::object()), Json(nullptr));
}

// Whether this process can make a file in `folder`.
bool can_write(const std::filesystem::path& folder) {
  const auto probe = folder / (".tidelark-probe-" + std::to_string(platform::current_process_id()));
  std::error_code ec;
  if (!std::ofstream(probe)) return false;
  std::filesystem::remove(probe, ec);
  return true;
}

// A folder on another file system than the temporary folder's: tmpfs on
// Linux; under Wine the host's /tmp on drive Z:, another volume than the
// prefix's drive C:.
std::filesystem::path other_file_system() {
  return std::filesystem::path::preferred_separator == '/' ? "/dev/shm" : "Z:\\tmp";
}

TEST(BatchMove, ToAnotherFileSystemTheFileIsCopiedCheckedAndRemoved) {
  TempDir here;
  std::error_code ec;
  const std::filesystem::path other_root = other_file_system();
  auto there_dev = platform::file_identity(other_root);
  auto here_dev = platform::file_identity(here.path());
  if (!there_dev || !here_dev || there_dev->device == here_dev->device || !can_write(other_root)) {
    GTEST_SKIP() << "no second file system to move to";
  }
  const auto there = other_root / ("tidelark-move-" + std::to_string(platform::current_process_id()));
  write_file(here / "a.jpg", std::string(3 << 20, 'a'));
  write_file(here / "b.jpg", "B");
  auto moved = move_files({(here / "a.jpg").string(), (here / "b.jpg").string()}, there.string());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(snapshot(here.path()).empty());
  EXPECT_EQ(snapshot(there), (Files{{"a.jpg", std::string(3 << 20, 'a')}, {"b.jpg", "B"}}));
  // Undo copies them back the same way.
  auto undone = undo_batch(list_batches().front().id);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(undone->undone, 2U);
  EXPECT_TRUE(snapshot(there).empty());
  EXPECT_EQ(snapshot(here.path()), (Files{{"a.jpg", std::string(3 << 20, 'a')}, {"b.jpg", "B"}}));
  std::filesystem::remove_all(there, ec);
}

// Whatever step of a copy to another drive fails, and however, every file
// exists exactly once and whole: under its old name or its new one, and
// still so after the next recovery.
TEST(BatchMove, EveryFailureOfTheCopyStepLeavesExactlyOneWholeCopy) {
  namespace fault = platform::fault;
  const std::filesystem::path other_root = other_file_system();
  TempDir probe;
  auto there_dev = platform::file_identity(other_root);
  auto here_dev = platform::file_identity(probe.path());
  if (!there_dev || !here_dev || there_dev->device == here_dev->device || !can_write(other_root)) {
    GTEST_SKIP() << "no second file system to move to";
  }
  struct Case {
    std::string what;
    fault::Call call;
    int nth;
    int error_number;
    bool done_but_failed;
    bool a_moved;  // where the first file ends: true under its new name
  };
  // The journal's folder is flushed first (the first fsync), then each copy.
  const Case cases[] = {
      {"the copy's data", fault::Call::Copy, 1, EIO, false, false},
      {"the journal's folder flush: nothing runs, ever", fault::Call::Fsync, 1, EIO, false, false},
      {"the copy's flush", fault::Call::Fsync, 2, EIO, false, false},
      {"the rename of the checked copy", fault::Call::Rename, 1, EIO, false, false},
      {"the removal of the source, which stays", fault::Call::Remove, 1, EIO, false, false},
      {"the removal, done but answered with an error", fault::Call::Remove, 1, EIO, true, true},
      {"the removal of a source another program took away", fault::Call::Remove, 1, ENOENT, true, true},
  };
  const std::string big(3 << 20, 'a');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::IsolatedHome home;
    TempDir here;
    const auto there = other_root / ("tidelark-copy-" + std::to_string(platform::current_process_id()));
    std::filesystem::remove_all(there);
    write_file(here / "a.jpg", big);
    write_file(here / "b.jpg", "B");
    {
      fault::Scope faults;
      if (c.done_but_failed) {
        fault::arm_done_but_failed(c.call, c.nth, c.error_number);
      } else {
        fault::arm(c.call, c.nth, c.error_number);
      }
      EXPECT_FALSE(move_files({(here / "a.jpg").string(), (here / "b.jpg").string()}, there.string()));
    }
    const Files expected_here = c.a_moved ? Files{{"b.jpg", "B"}} : Files{{"a.jpg", big}, {"b.jpg", "B"}};
    const Files expected_there = c.a_moved ? Files{{"a.jpg", big}} : Files{};
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "after the batch" : "after recovery");
      EXPECT_EQ(snapshot(here.path()), expected_here);
      EXPECT_EQ(std::filesystem::exists(there) ? snapshot(there) : Files{}, expected_there);
      recover_batches();
    }
    std::filesystem::remove_all(there);
  }
}

}  // namespace
}  // namespace tidelark::core
