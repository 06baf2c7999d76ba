// The sub-commands of tidelark-cli for people, driven as a user would: the
// real binary, real files in temp folders, output through pipes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "core/batch.hpp"
#include "core/journal.hpp"
#include "platform/name_rules.hpp"
#include "platform/path_text.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::ProcessResult;
using test::TempDir;

// Colour would be allowed but for the pipe: TERM set, NO_COLOR unset.
const std::map<std::string, std::optional<std::string>> kEnv = {
    {"TZ", "UTC"}, {"TERM", "xterm-256color"}, {"NO_COLOR", std::nullopt}};

// One argument of the CLI: text as it is, a path as the program's text of it.
struct Arg {
  // Tests compare program output with strings built by text(), so a path argument and the expected
  // output must go through the same conversion, which narrow_name gives both.
  std::string text;
  // The constructors are implicit so that a braced Args list can mix literals, strings and paths.
  // A literal needs its own overload: going through std::string first would take two user-defined
  // conversions, which the language does not chain.
  Arg(const char* given) : text(given) {}                             // NOLINT(google-explicit-constructor)
  Arg(std::string given) : text(std::move(given)) {}                  // NOLINT(google-explicit-constructor)
  Arg(const fs::path& given) : text(platform::narrow_name(given)) {}  // NOLINT(google-explicit-constructor)
};
using Args = std::vector<Arg>;

// Starts the binary as a new process with kEnv and waits for its result. Two calls share no
// memory, so what one run leaves for the next, such as settings, journals or renamed files, has to
// be on disk. The tests create their IsolatedHome before the first call and keep it to the end.
ProcessResult cli(const Args& args) {
  std::vector<std::string> argv = {TIDELARK_CLI_PATH};
  for (const auto& a : args) argv.push_back(a.text);
  return test::run_process(argv, kEnv);
}

std::string text(const fs::path& path) { return platform::narrow_name(path); }

// A relative path as text with "/" between its parts, as the tables here write them.
std::string slashed(const fs::path& path) {
  // preferred_separator is a wide character on Windows, hence the cast. Where it already is "/",
  // the replacement changes nothing.
  std::string out = text(path);
  std::ranges::replace(out, static_cast<char>(fs::path::preferred_separator), '/');
  return out;
}

// A file whose modified time is `time` ("YYYY-MM-DD HH:MM:SS", UTC); its
// created time is now, so the modified time is the one it gets named after.
void media_file(const fs::path& path, const std::string& time, const std::string& content = "x") {
  // The content has to be written before the time is set, because a write moves the modified time
  // to now.
  test::write_file(path, content);
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // All six fields must be read. ASSERT_EQ leaves just this helper, so after a malformed time the
  // test is marked failed but still goes on, with the file's modified time left at now.
  ASSERT_EQ(std::sscanf(time.c_str(), "%d-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute, &second), 6) << time;
  // The time is built as UTC without asking the system for a zone, and kEnv sets TZ to UTC for the
  // program. So "2024-01-02 03:04:05" becomes that day plus 3 h, 4 min and 5 s, and the program is
  // expected to print the same digits.
  const auto when = std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour) +
                    std::chrono::minutes(minute) + std::chrono::seconds(second);
  // The file clock may count from another epoch than the system clock, so the time point has to be
  // converted and not just cast.
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(when));
}

// Names, sizes and modified times of everything below a folder.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // A map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // returns entries in.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // The whole content goes into the value, so two files of equal size that traded names still
    // make the snapshots differ. A folder has no content to read and gets a fixed word instead.
    std::string what = entry.is_directory() ? "dir" : test::read_file(entry.path());
    // The raw tick count keeps the full precision of the file clock. A file rewritten with the
    // same bytes, or a subfolder that had an entry added and removed, would normally show up
    // through its time.
    what += "@" + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    out[text(fs::relative(entry.path(), dir))] = what;
  }
  return out;
}

// Looks one level deep and includes folders. The sort is needed because directory_iterator
// promises no order, while the callers compare with a fixed list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(text(entry.path().filename()));
  std::ranges::sort(out);
  return out;
}

TEST(CliForPeople, HelpAndVersion) {
  IsolatedHome home;
  auto help = cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* sub : {"scan", "rename", "archive", "thumbnails", "config", "invoke"}) {
    // The two spaces before and one after the name match it as an entry of the command list, so
    // the same word inside a sentence of the help does not pass by accident.
    EXPECT_NE(help.out.find(std::string("  ") + sub + " "), std::string::npos) << sub;
    auto sub_help = cli({sub, "--help"});
    EXPECT_EQ(sub_help.exit_code, 0) << sub;
    EXPECT_TRUE(sub_help.out.starts_with(std::string("usage: tidelark-cli ") + sub)) << sub_help.out;
  }
  auto version = cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The whole output is compared, so this text has to change together with the program's version.
  EXPECT_EQ(version.out, "tidelark-cli 0.2.2\n");
}

// The rows pin down four codes: 2 for a command line that is not understood, 1 for a folder that
// does not exist, 3 when there is nothing to do, and 0 for success. An empty folder gives 3 for
// rename, archive and thumbnails but 0 for scan.
TEST(CliForPeople, ExitCodes) {
  IsolatedHome home;
  TempDir empty;
  TempDir ready;
  media_file(ready / "a.jpg", "2024-01-01 00:00:01");
  TempDir named;
  // The name already matches the modified time, so rename finds nothing to change here and the row
  // expects 3.
  media_file(named / "2024-01-01 000001.jpg", "2024-01-01 00:00:01");
  const std::string missing = text(empty / "missing");
  struct Row {
    Args args;
    int exit_code;
  };
  // No row passes --apply, so the folders stay as they were set up and the rows can share them in
  // any order. A row that changed files would need a folder of its own.
  const Row rows[] = {
      {{}, 2},
      {{"rename"}, 2},
      {{"rename", ready.path(), "--by", "date"}, 2},
      {{"rename", ready.path(), "--bogus"}, 2},
      {{"rename", ready.path(), "--format"}, 2},
      {{"archive", ready.path()}, 2},
      {{"archive", ready.path(), "--by", "week"}, 2},
      {{"config", "get", "no_such_key"}, 2},
      {{"config", "frobnicate"}, 2},
      {{"shuffle", ready.path()}, 2},
      {{"rename", missing}, 1},
      {{"scan", missing}, 1},
      {{"rename", empty.path()}, 3},
      {{"rename", named.path()}, 3},
      {{"archive", empty.path(), "--by", "merge"}, 3},
      {{"thumbnails", empty.path()}, 3},
      {{"rename", ready.path()}, 0},
      {{"archive", ready.path(), "--by", "year"}, 0},
      {{"scan", empty.path()}, 0},
      {{"config", "get", "date_format"}, 0},
  };
  for (const auto& row : rows) {
    std::string line;
    for (const auto& a : row.args) line += a.text + " ";
    auto r = cli(row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << line << "\n" << r.out << r.err;
    // Just the usage errors are checked for the program's name on stderr. The exact text for a
    // missing folder is compared once, after the loop.
    if (row.exit_code == 2) {
      EXPECT_NE(r.err.find("tidelark-cli"), std::string::npos) << line;
    }
  }
  auto r = cli({"rename", missing});
  EXPECT_EQ(r.err, "tidelark-cli: " + missing + ": no such folder\n");
}

TEST(CliForPeople, DryRunShowsThePlanAndChangesNothing) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_0001.jpg", "2024-01-01 00:00:01");
  media_file(dir / "IMG_0002.jpg", "2024-01-01 00:00:01");
  // The name says second 3 and the modified time says second 4. That one-second gap is what the
  // "≈" mark below stands for.
  media_file(dir / "2024-01-01 000003.jpg", "2024-01-01 00:00:04");
  media_file(dir / "notes.txt", "2024-01-01 00:00:05");
  fs::create_directory(dir / "sub");
  media_file(dir / "sub/IMG_0009.jpg", "2024-01-01 00:00:09");
  const auto before = snapshot(dir.path());

  auto text = cli({"rename", dir.path()});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("IMG_0001.jpg -> 2024-01-01 000001.jpg\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("IMG_0002.jpg -> 2024-01-01 000001(1).jpg\n"), std::string::npos) << text.out;
  // The old name's time is one second earlier than the new one's: within the tolerance.
  EXPECT_NE(text.out.find("≈ 2024-01-01 000003.jpg -> 2024-01-01 000004.jpg\n"), std::string::npos) << text.out;
  // The file in "sub" must not appear without --recursive; the JSON run below passes that flag and
  // expects it as the fourth entry.
  EXPECT_EQ(text.out.find("IMG_0009"), std::string::npos);

  auto as_json = cli({"rename", dir.path(), "--json", "--recursive", "--format", "YYYYMMDD_HHmmss"});
  ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
  const Json report = Json::parse(as_json.out);
  EXPECT_EQ(report.at("applied"), false);
  std::vector<std::string> new_names;
  for (const auto& e : report.at("entries")) new_names.push_back(e.at("new_name"));
  // The expected order follows the old names: "2024-01-01 000003.jpg" comes before "IMG_0001.jpg"
  // and "IMG_0002.jpg", and the file in the subfolder is last. The two IMG files share second 1,
  // so the later one takes "(1)".
  EXPECT_EQ(new_names, (std::vector<std::string>{"20240101_000004.jpg", "20240101_000001.jpg", "20240101_000001(1).jpg",
                                                 "20240101_000009.jpg"}));
  EXPECT_EQ(report.at("entries")[0].at("mark"), "≈");
  // "IMG_0001.jpg" holds no time to compare with the new name, so its mark is JSON null. The key
  // is still there, since at() would throw without it.
  EXPECT_EQ(report.at("entries")[1].at("mark"), nullptr);

  // Entry for entry what plan_rename answers the window for the scanned list.
  auto scanned = cli({"invoke", "scan_files", Json{{"folderPath", dir.path()}}.dump()});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
  // plan_rename takes the file list exactly as scan_files printed it, so the scan output is parsed
  // and passed on unchanged.
  const Json params{{"files", Json::parse(scanned.out)},
                    {"mode", "ByDateTime"},
                    {"selected_paths", nullptr},
                    {"date_format", "YYYYMMDD_HHmmss"}};
  auto window = cli({"invoke", "plan_rename", Json{{"params", params}}.dump()});
  ASSERT_EQ(window.exit_code, 0) << window.err;
  // Planned again without --recursive, because the scan_files call above was given no such option
  // and the two lists have to cover the same files.
  auto flat = cli({"rename", dir.path(), "--json", "--format", "YYYYMMDD_HHmmss"});
  ASSERT_EQ(flat.exit_code, 0) << flat.err;
  Json entries = Json::parse(flat.out).at("entries");
  // The mark is in the command's report but not in the plan_rename answer, so it has to go before
  // the two can be equal as whole JSON values.
  for (auto& e : entries) e.erase("mark");
  EXPECT_EQ(entries, Json::parse(window.out));

  for (auto args :
       {Args{"archive", dir.path(), "--by", "month"}, Args{"archive", dir.path(), "--by", "merge", "--json"},
        Args{"rename", dir.path(), "--by", "name", "--recursive"}}) {
    auto r = cli(args);
    // What these plans contain does not matter here. Any of the codes 0 to 3 will do, as the point
    // is the snapshot comparison after the loop, which covers the earlier runs of this test as
    // well.
    EXPECT_LE(r.exit_code, 3) << r.err;
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(CliForPeople, PipedOutputHasNoEscapeCodes) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_0001.jpg", "2024-01-01 00:00:01");
  media_file(dir / "2023-01-01 000000.jpg", "2024-01-01 00:00:02");
  // This folder sits on the name IMG_0001.jpg would get, so the rename runs below also print their
  // conflict text.
  fs::create_directory(dir / "2024-01-01 000001.jpg");
  for (auto args : {Args{"scan", dir.path()}, Args{"rename", dir.path()}, Args{"rename", dir.path(), "--apply"},
                    Args{"archive", dir.path(), "--by", "year"}, Args{"config", "get"}, Args{"rename", "--nope"}}) {
    // Exit codes are left unchecked because some of these runs fail on purpose: "--nope" is no
    // known flag, and the --apply run meets the conflict.
    auto r = cli(args);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args[0].text << ": " << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << args[0].text << ": " << r.err;
    // A carriage return redraws a line in place on a terminal; in a pipe or a log file it would
    // just be left in the text.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << args[0].text;
  }
}

TEST(CliForPeople, ApplyRenamesToThePlannedNamesSwapsIncluded) {
  IsolatedHome home;
  TempDir dir;
  // Each carries the other's time in its name: the batch swaps them.
  media_file(dir / "2024-01-01 000002.jpg", "2024-01-01 00:00:01", "first");
  media_file(dir / "2024-01-01 000001.jpg", "2024-01-01 00:00:02", "second");
  // The upper-case extension has to survive: the new name is "2024-01-01 000003.JPG".
  media_file(dir / "IMG_0003.JPG", "2024-01-01 00:00:03", "third");
  // Already named after its time, so the run reports 3 renamed files although the folder holds 4.
  media_file(dir / "2024-01-01 000004.jpg", "2024-01-01 00:00:04", "fourth");

  auto plan = cli({"rename", dir.path(), "--json"});
  ASSERT_EQ(plan.exit_code, 0) << plan.err;
  std::map<std::string, std::string> expected;
  // Kept in a variable: a range-for over a member of a temporary reads freed memory.
  const Json planned = Json::parse(plan.out);
  for (const auto& e : planned.at("entries")) {
    // Contents are read before the rename runs, while old_path still leads to the right file.
    // Afterwards each planned name must hold the content its old path had, which shows a swap that
    // lost or mixed up a file.
    expected[e.at("new_name")] = test::read_file(e.at("old_path").get<std::string>());
  }
  auto r = cli({"rename", dir.path(), "--apply"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("renamed 3 files\n"), std::string::npos) << r.out;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"2024-01-01 000001.jpg", "2024-01-01 000002.jpg",
                                                            "2024-01-01 000003.JPG", "2024-01-01 000004.jpg"}));
  for (const auto& [name, content] : expected) EXPECT_EQ(test::read_file(dir / name), content) << name;
  // Checked without the plan's help: "first" has the modified time 00:00:01, so it must end up as
  // 000001 even if the plan and the rename agreed on something wrong.
  EXPECT_EQ(test::read_file(dir / "2024-01-01 000001.jpg"), "first");
  // Everything has its name now.
  EXPECT_EQ(cli({"rename", dir.path(), "--apply"}).exit_code, 3);
}

TEST(CliForPeople, ApplyThenUndoGivesBackTheExactNames) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "2024-01-01 000002.jpg", "2024-01-01 00:00:01", "first");
  media_file(dir / "2024-01-01 000001.jpg", "2024-01-01 00:00:02", "second");
  media_file(dir / "IMG_0003.JPG", "2024-01-01 00:00:03", "third");
  const auto before = snapshot(dir.path());

  auto applied = cli({"rename", dir.path(), "--apply", "--json"});
  ASSERT_EQ(applied.exit_code, 0) << applied.err;
  // value() gives an empty string when the report has no batch key, so the next line fails with
  // the whole output shown instead of an exception.
  const std::string id = Json::parse(applied.out).value("batch", std::string());
  ASSERT_FALSE(id.empty()) << applied.out;
  // Without this check, a rename that did nothing would let the undo comparison below pass for
  // free.
  ASSERT_NE(snapshot(dir.path()), before);

  auto listed = cli({"batches", "--json"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(Json::parse(listed.out).at(0).at("id"), id);

  // Each run is a process of its own: undo works from the journal alone.
  auto undone = cli({"undo", id});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  // The snapshot holds modified times too, so undo must move the files back and not write new
  // copies of them.
  EXPECT_EQ(snapshot(dir.path()), before);
  // Taken back once; a bare undo finds nothing left to take back.
  EXPECT_EQ(cli({"undo"}).exit_code, 3);
  auto recovered = cli({"recover", "--json"});
  ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
  // With the one batch applied and then undone, no half-finished work is left, so the count is
  // zero and the list empty.
  EXPECT_EQ(Json::parse(recovered.out), (Json{{"recovered", 0}, {"left", Json::array()}}));
}

// A bare undo takes the newest batch whatever its state (here one a crash
// left and the next start recovered) and says which; a journal of another
// user is not taken.
TEST(CliForPeople, BareUndoTakesTheNewestBatchEvenARecoveredOneAndSaysWhich) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_0001.JPG", "2024-01-01 00:00:01", "first");
  // Leaves a finished, real batch in the journal first. The undo further down then has two to
  // choose from, and taking this older one would be noticed.
  ASSERT_EQ(cli({"rename", dir.path(), "--apply"}).exit_code, 0);
  test::write_file(dir / "a.jpg", "A");
  test::write_file(dir / "b.jpg", "B");
  // A swap whose process was killed right after its journal was written.
  auto plan = core::plan_or_error(core::BatchKind::Rename,
                                  {{text(dir / "a.jpg"), text(dir / "b.jpg"), std::nullopt},
                                   {text(dir / "b.jpg"), text(dir / "a.jpg"), std::nullopt}},
                                  false);
  ASSERT_TRUE(plan) << plan.error();
  // The fixed date lies before that of the batch just made, yet this record is expected first in
  // the list. Its place as the newest can therefore not come from this date; new_id() is called
  // after the first batch was written.
  const core::journal::Record record{core::journal::new_id(), "2024-01-02 03:04:05", *plan};
  const fs::path journals = home.journal_dir();
  // Just the journal is written: a.jpg still holds "A" and b.jpg still holds "B", as if no move
  // had been made yet.
  test::write_file(core::journal::file_for(journals, record.id), core::journal::encode(record));
  auto listed = cli({"batches", "--json"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(Json::parse(listed.out).at(0).at("state"), "recovered");
  // Recovery runs forward: starting the program for the listing has completed the swap, so a.jpg
  // now holds what b.jpg had. The undo below then has a finished batch to take back.
  EXPECT_EQ(test::read_file(dir / "a.jpg"), "B");

  auto undone = cli({"undo"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  // Compares the start of the line alone and stops after the state, so the text that follows it is
  // left open.
  EXPECT_TRUE(
      undone.out.starts_with("undoing batch " + record.id + " (rename, 2024-01-02 03:04:05, 2 files, recovered, "))
      << undone.out;
  EXPECT_EQ(test::read_file(dir / "a.jpg"), "A");
  EXPECT_EQ(test::read_file(dir / "b.jpg"), "B");
}

// Names that look like journals but are a FIFO or a huge file: every start
// goes on at once, and the huge one is set aside unread.
TEST(CliForPeople, AFifoOrAHugeFileNamedLikeAJournalNeverStopsAStart) {
  if (fs::path::preferred_separator != '/') GTEST_SKIP() << "makes its FIFO and sparse file with mkfifo and truncate";
  IsolatedHome home;
  const fs::path journals = home.journal_dir();
  // No run of the program has come before, so the test makes the journal folder itself.
  fs::create_directories(journals);
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. A start that opened it in the plain way would hang until the time limit, which timed_out
  // below would show.
  ASSERT_EQ(test::run_process({"mkfifo", (journals / "1000000000000000-1.journal").string()}).exit_code, 0);
  const fs::path huge = journals / "1000000000000001-1.journal";
  // truncate sets the size without writing data, so on file systems with sparse files the 3 GiB
  // take up almost no disk space.
  ASSERT_EQ(test::run_process({"truncate", "-s", "3G", huge.string()}).exit_code, 0);
  auto listed = cli({"batches", "--json"});
  EXPECT_FALSE(listed.timed_out);
  // Neither entry counts as a batch, so the listing has nothing to show and ends with 3.
  EXPECT_EQ(listed.exit_code, 3) << listed.err;
  // The limit is in KiB: 256 * 1024 is 256 MiB, far below the file's 3 GiB, so reading the file
  // into memory whole would break it.
  EXPECT_LT(listed.peak_rss_kib, 256 * 1024);
  EXPECT_TRUE(fs::exists(journals / "1000000000000001-1.broken"));
}

// A link to a folder outside the tree is never walked into.
TEST(CliForPeople, RecursiveWorkNeverLeavesTheTreeThroughALink) {
  IsolatedHome home;
  TempDir dir;
  TempDir outside;
  media_file(dir / "sub/IMG_0001.JPG", "2024-01-01 00:00:01", "inside");
  media_file(outside / "IMG_0002.JPG", "2024-01-01 00:00:02", "outside");
  std::error_code error;
  // The error_code overload does not throw. Some systems, such as Windows without the needed
  // right, refuse to make links, and the test is then skipped and not failed.
  fs::create_directory_symlink(outside.path(), dir / "elsewhere", error);
  if (error) GTEST_SKIP() << "cannot make a link to a folder here: " << error.message();
  auto r = cli({"rename", dir.path(), "--recursive", "--apply"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Shows that the recursive run did go into a real subfolder. Without this, the check on the
  // outside folder would also pass if nothing had been walked at all.
  EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"2024-01-01 000001.JPG"}));
  EXPECT_EQ(names_in(outside.path()), (std::vector<std::string>{"IMG_0002.JPG"}));
}

TEST(CliForPeople, ConflictsStopTheBatchBeforeAnythingMoves) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_0001.jpg", "2024-01-01 00:00:01");
  // This file's new name is free. It must stay put all the same, because one conflict holds back
  // the whole batch.
  media_file(dir / "IMG_0002.jpg", "2024-01-01 00:00:02");
  // Not listed by the scan, but in the way of the first file's new name.
  fs::create_directory(dir / "2024-01-01 000001.jpg");
  const auto before = snapshot(dir.path());

  auto dry = cli({"rename", dir.path()});
  // The same conflict gives 3 for the dry run, which leaves nothing that could be done, but 1 for
  // --apply, which was asked to act and did not.
  EXPECT_EQ(dry.exit_code, 3);
  EXPECT_NE(dry.out.find("IMG_0001.jpg -> 2024-01-01 000001.jpg  conflict: 2024-01-01 000001.jpg already exists"),
            std::string::npos)
      << dry.out;
  auto apply = cli({"rename", dir.path(), "--apply", "--json"});
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_EQ(Json::parse(apply.out).at("conflicts").size(), 1u);
  // The message goes to stderr even with --json, so stdout stays parseable on failure, as the line
  // above relies on.
  EXPECT_NE(apply.err.find("1 conflict in " + text(dir.path()) + "; nothing renamed"), std::string::npos) << apply.err;
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(CliForPeople, FlagsOverrideSettingsForOneRun) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "a.jpg", "2024-01-02 03:04:05");
  // Same second as a.jpg, so one of the two needs the duplicate suffix, and the --suffix flag has
  // something to act on.
  media_file(dir / "b.jpg", "2024-01-02 03:04:05");
  auto set = cli({"config", "set", "date_format", "YYYYMMDD_HHmmss"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(set.out, "date_format = YYYYMMDD_HHmmss\n");
  EXPECT_EQ(cli({"config", "set", "time_tolerance_seconds", "5"}).exit_code, 0);
  EXPECT_EQ(cli({"config", "get", "time_tolerance_seconds", "--json"}).out, "5\n");
  // The key exists but "yes" is not a value it takes, which gives 1. An unknown key, as in the
  // ExitCodes rows, gives 2.
  auto bad = cli({"config", "set", "prefer_date_taken", "yes"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("prefer_date_taken: "), std::string::npos) << bad.err;

  auto stored = cli({"rename", dir.path()});
  EXPECT_NE(stored.out.find("a.jpg -> 20240102_030405.jpg"), std::string::npos) << stored.out;
  auto flagged = cli({"rename", dir.path(), "--format", "YYYY-MM-DD", "--suffix", "_c"});
  // The "c" in the suffix stands for the number: a.jpg takes 2024-01-02.jpg, and b.jpg, the second
  // file of that name, takes "_1".
  EXPECT_NE(flagged.out.find("b.jpg -> 2024-01-02_1.jpg"), std::string::npos) << flagged.out;
  EXPECT_EQ(cli({"config", "get", "date_format"}).out, "YYYYMMDD_HHmmss\n");
  const Json file = Json::parse(test::read_file(home.settings_file()));
  EXPECT_EQ(file.at("date_format"), "YYYYMMDD_HHmmss");
  // The flagged run used "_c", but the settings file still holds "(c)", so flags are not written
  // back.
  EXPECT_EQ(file.at("duplicate_suffix"), "(c)");
}

TEST(CliForPeople, ArchiveByYearAndMerge) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "a.jpg", "2023-05-06 10:00:00", "a");
  media_file(dir / "b.mov", "2024-01-01 08:00:00", "b");
  auto r = cli({"archive", dir.path(), "--by", "month", "--apply"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The folder name is the year and month of the modified time: 2023-05-06 goes to "2023-05". The
  // file keeps its own name.
  EXPECT_EQ(test::read_file(dir / "2023-05/a.jpg"), "a");
  EXPECT_EQ(test::read_file(dir / "2024-01/b.mov"), "b");

  auto merge = cli({"archive", dir.path(), "--by", "merge", "--json"});
  ASSERT_EQ(merge.exit_code, 0) << merge.err;
  // The merge plan finds both files inside the month folders although neither is at the top level
  // any more. The plan is checked first, then applied, which puts them back where they started.
  EXPECT_EQ(Json::parse(merge.out).at("entries").size(), 2u);
  ASSERT_EQ(cli({"archive", dir.path(), "--by", "merge", "--apply"}).exit_code, 0);
  EXPECT_EQ(test::read_file(dir / "a.jpg"), "a");
  EXPECT_EQ(test::read_file(dir / "b.mov"), "b");
}

TEST(CliForPeople, ScanTableAndJson) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / u8"照片 1.jpg", "2024-01-02 03:04:05");
  auto table = cli({"scan", dir.path()});
  ASSERT_EQ(table.exit_code, 0);
  EXPECT_TRUE(table.out.starts_with("NAME ")) << table.out;
  EXPECT_NE(table.out.find("照片 1.jpg  -"), std::string::npos) << table.out;
  // The modified time, then the camera: none found.
  EXPECT_NE(table.out.find("2024-01-02 03:04:05  -\n1 file\n"), std::string::npos) << table.out;
  auto as_json = cli({"scan", dir.path(), "--json"});
  auto invoked = cli({"invoke", "scan_files", Json{{"folderPath", dir.path()}}.dump()});
  // Compared byte for byte, so scan --json must keep the same layout and key order as scan_files,
  // and not merely equal values.
  EXPECT_EQ(as_json.out, invoked.out);
}

// Regular files below a folder by path relative to it, with their contents.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Folders are left out, so a year folder that stays behind empty after an undo would not make
    // the comparison fail. Modified times are left out as well; snapshot() is the stricter check.
    if (entry.is_regular_file()) out[slashed(fs::relative(entry.path(), dir))] = test::read_file(entry.path());
  }
  return out;
}

// The rename --json entries without the marks, as plan_rename answers them.
Json rename_entries(const fs::path& dir) {
  auto r = cli({"rename", dir, "--json"});
  // Accepts the code for "nothing to do" too, since such a plan still has to print its JSON
  // entries.
  EXPECT_LE(r.exit_code, 3) << r.err;
  Json entries = Json::parse(r.out).at("entries");
  for (auto& e : entries) e.erase("mark");
  return entries;
}

// Each row is a folder of files holding their own names, with modified times
// (UTC); rename and archive by year run for real and are undone.
TEST(CliForPeople, CompanionsTravelWithTheirMainFileAndComeBack) {
  // For each row the steps build on one another: dry run, comparison with plan_rename, rename,
  // undo, archive, undo. Both undos must restore the starting files, or the following step would
  // work on the wrong names.
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, modified time
    std::map<std::string, std::string> renamed;              // path after rename, old name
    std::map<std::string, std::string> archived;             // path after archive, old name
    std::string shown;                                       // in the dry run's text
  };
  // In the first row the RAW and the sidecar carry 2021 times but are named 2024-01-02 030405
  // after the JPG, and land in its 2024 folder. In the last row IMG_6's files take the plain name
  // and IMG_7's take "(1)", including IMG_7.HEIC.xmp, which keeps its double extension.
  const Row rows[] = {
      {"a RAW+JPEG pair with a sidecar; the RAW is not listed",
       {{"IMG_1.JPG", "2024-01-02 03:04:05"},
        {"IMG_1.CR2", "2021-01-01 00:00:00"},
        {"IMG_1.xmp", "2021-01-01 00:00:00"}},
       {{"2024-01-02 030405.JPG", "IMG_1.JPG"},
        {"2024-01-02 030405.CR2", "IMG_1.CR2"},
        {"2024-01-02 030405.xmp", "IMG_1.xmp"}},
       {{"2024/IMG_1.JPG", "IMG_1.JPG"}, {"2024/IMG_1.CR2", "IMG_1.CR2"}, {"2024/IMG_1.xmp", "IMG_1.xmp"}},
       "IMG_1.JPG -> 2024-01-02 030405.JPG\n  + IMG_1.CR2 -> 2024-01-02 030405.CR2\n"
       "  + IMG_1.xmp -> 2024-01-02 030405.xmp\n"},
      {"a Live Photo: the listed movie goes by the photo's time, not its own",
       {{"IMG_2.HEIC", "2023-03-04 05:06:07"}, {"IMG_2.MOV", "2024-12-31 23:59:59"}},
       {{"2023-03-04 050607.HEIC", "IMG_2.HEIC"}, {"2023-03-04 050607.MOV", "IMG_2.MOV"}},
       {{"2023/IMG_2.HEIC", "IMG_2.HEIC"}, {"2023/IMG_2.MOV", "IMG_2.MOV"}},
       "  + IMG_2.MOV -> 2023-03-04 050607.MOV\n2 to rename, 0 keep their names, 0 without a new name"},
      {"a Live Photo whose movie is missing still takes its sidecar",
       {{"IMG_3.HEIC", "2023-03-04 05:06:07"}, {"IMG_3.AAE", "2020-01-01 00:00:00"}},
       {{"2023-03-04 050607.HEIC", "IMG_3.HEIC"}, {"2023-03-04 050607.AAE", "IMG_3.AAE"}},
       {{"2023/IMG_3.HEIC", "IMG_3.HEIC"}, {"2023/IMG_3.AAE", "IMG_3.AAE"}},
       "  + IMG_3.AAE -> 2023-03-04 050607.AAE\n"},
      {"a sidecar without a main file stays where it is",
       {{"IMG_4.xmp", "2020-01-01 00:00:00"}, {"a.jpg", "2022-02-02 00:00:00"}},
       {{"IMG_4.xmp", "IMG_4.xmp"}, {"2022-02-02 000000.jpg", "a.jpg"}},
       {{"IMG_4.xmp", "IMG_4.xmp"}, {"2022/a.jpg", "a.jpg"}},
       "a.jpg -> 2022-02-02 000000.jpg\n1 to rename, 0 keep their names, 0 without a new name"},
      {"two mains differing only in case: the sidecar goes with the one of its exact stem",
       {{"IMG_5.JPG", "2022-01-01 00:00:01"},
        {"img_5.jpg", "2023-01-01 00:00:02"},
        {"IMG_5.xmp", "2020-01-01 00:00:00"}},
       {{"2022-01-01 000001.JPG", "IMG_5.JPG"},
        {"2022-01-01 000001.xmp", "IMG_5.xmp"},
        {"2023-01-01 000002.jpg", "img_5.jpg"}},
       {{"2022/IMG_5.JPG", "IMG_5.JPG"}, {"2022/IMG_5.xmp", "IMG_5.xmp"}, {"2023/img_5.jpg", "img_5.jpg"}},
       "  + IMG_5.xmp -> 2022-01-01 000001.xmp\n"},
      {"two groups on one second: every file of the second is numbered",
       {{"IMG_6.HEIC", "2024-06-07 08:09:10"},
        {"IMG_6.MOV", "2024-06-07 08:09:10"},
        {"IMG_7.HEIC", "2024-06-07 08:09:10"},
        {"IMG_7.MOV", "2024-06-07 08:09:10"},
        {"IMG_7.HEIC.xmp", "2024-06-07 08:09:10"}},
       {{"2024-06-07 080910.HEIC", "IMG_6.HEIC"},
        {"2024-06-07 080910.MOV", "IMG_6.MOV"},
        {"2024-06-07 080910(1).HEIC", "IMG_7.HEIC"},
        {"2024-06-07 080910(1).MOV", "IMG_7.MOV"},
        {"2024-06-07 080910(1).HEIC.xmp", "IMG_7.HEIC.xmp"}},
       {{"2024/IMG_6.HEIC", "IMG_6.HEIC"},
        {"2024/IMG_6.MOV", "IMG_6.MOV"},
        {"2024/IMG_7.HEIC", "IMG_7.HEIC"},
        {"2024/IMG_7.MOV", "IMG_7.MOV"},
        {"2024/IMG_7.HEIC.xmp", "IMG_7.HEIC.xmp"}},
       "5 to rename, 0 keep their names"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::set<std::string> keys;
    for (const auto& [name, time] : row.files) keys.insert(platform::name_key(name));
    // Fewer keys than files means two names of the row fold to the same key, such as IMG_5.JPG and
    // img_5.jpg. The second would overwrite the first here, so the row cannot be set up.
    if (keys.size() < row.files.size()) {
      std::printf("skipped \"%s\": this system holds names that differ only in case as one\n", row.what);
      continue;
    }
    // A new home for each row keeps the journals apart, so the bare undo at the end can find no
    // batch of an earlier row.
    IsolatedHome home;
    TempDir dir;
    // Each file holds its own old name, so the maps in the row say which file ended up where, and
    // not merely which names exist.
    for (const auto& [name, time] : row.files) media_file(dir / name, time, name);
    const auto before = files_in(dir.path());

    auto dry = cli({"rename", dir.path()});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_NE(dry.out.find(row.shown), std::string::npos) << dry.out;
    // Companions included, entry for entry what plan_rename answers the window.
    auto scanned = cli({"invoke", "scan_files", Json{{"folderPath", dir.path()}}.dump()});
    ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
    const Json params{{"files", Json::parse(scanned.out)}, {"mode", "ByDateTime"}};
    auto window = cli({"invoke", "plan_rename", Json{{"params", params}}.dump()});
    ASSERT_EQ(window.exit_code, 0) << window.err;
    EXPECT_EQ(rename_entries(dir.path()), Json::parse(window.out));

    auto renamed = cli({"rename", dir.path(), "--apply", "--json"});
    ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
    const Json report = Json::parse(renamed.out);
    EXPECT_EQ(files_in(dir.path()), row.renamed);
    std::size_t changed = 0;
    // Counts the files whose path changed, companions included. In the row with the lone sidecar,
    // IMG_4.xmp maps to itself and adds nothing, so the report must say 1.
    for (const auto& [path, old_name] : row.renamed) changed += path != old_name ? 1 : 0;
    EXPECT_EQ(report.at("renamed"), changed);
    auto undone = cli({"undo", report.value("batch", std::string())});
    ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
    EXPECT_EQ(files_in(dir.path()), before);

    auto archived = cli({"archive", dir.path(), "--by", "year", "--apply"});
    ASSERT_EQ(archived.exit_code, 0) << archived.err;
    EXPECT_EQ(files_in(dir.path()), row.archived);
    // No id is needed: the archive run made the newest batch, and the rename before it is already
    // undone.
    auto back = cli({"undo"});
    ASSERT_EQ(back.exit_code, 0) << back.out << back.err;
    EXPECT_EQ(files_in(dir.path()), before);
  }
}

TEST(CliForPeople, CompanionsInTheWayStopTheBatch) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_1.JPG", "2024-01-02 03:04:05");
  media_file(dir / "IMG_1.xmp", "2024-01-02 03:04:05");
  // A sidecar without a main file, where the group's sidecar would go.
  media_file(dir / "2024-01-02 030405.xmp", "2020-01-01 00:00:00", "kept");
  const auto before = snapshot(dir.path());
  auto dry = cli({"rename", dir.path()});
  EXPECT_EQ(dry.exit_code, 3);
  EXPECT_NE(dry.out.find("  + IMG_1.xmp -> 2024-01-02 030405.xmp  conflict: 2024-01-02 030405.xmp already exists"),
            std::string::npos)
      << dry.out;
  // The main file's own new name is free, but a companion that cannot go along holds back its main
  // file too, so the folder stays unchanged.
  EXPECT_EQ(cli({"rename", dir.path(), "--apply"}).exit_code, 1);
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(CliForPeople, WithoutKeepCompanionsEveryFileGoesAlone) {
  IsolatedHome home;
  TempDir dir;
  media_file(dir / "IMG_1.HEIC", "2024-01-02 03:04:05", "photo");
  // One second later than the photo. Treated as a companion it would be named 030405; going alone
  // it gets 030406 from its own time.
  media_file(dir / "IMG_1.MOV", "2024-01-02 03:04:06", "movie");
  media_file(dir / "IMG_1.xmp", "2024-01-02 03:04:05", "sidecar");
  // Stored in the settings, so it holds for both the rename and the archive run below.
  ASSERT_EQ(cli({"config", "set", "keep_companions", "false"}).exit_code, 0);
  auto r = cli({"rename", dir.path(), "--apply", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json report = Json::parse(r.out);
  // With companions switched off the key has to be absent altogether; an empty list would fail
  // here.
  for (const auto& e : report.at("entries")) EXPECT_FALSE(e.contains("companions")) << e.dump();
  // The sidecar is not a media file in its own right, so without a main file to follow it keeps
  // its name, and the archive run below leaves it in place too.
  EXPECT_EQ(files_in(dir.path()),
            (std::map<std::string, std::string>{
                {"2024-01-02 030405.HEIC", "photo"}, {"2024-01-02 030406.MOV", "movie"}, {"IMG_1.xmp", "sidecar"}}));
  ASSERT_EQ(cli({"archive", dir.path(), "--by", "month", "--apply"}).exit_code, 0);
  EXPECT_EQ(files_in(dir.path()), (std::map<std::string, std::string>{{"2024-01/2024-01-02 030405.HEIC", "photo"},
                                                                      {"2024-01/2024-01-02 030406.MOV", "movie"},
                                                                      {"IMG_1.xmp", "sidecar"}}));
}

// A 2x2 24-bit bitmap.
std::string tiny_bmp() {
  std::string b = "BM";
  // BMP numbers are stored with the low byte first, so 54 is written as the bytes 54, 0, 0, 0.
  // Shifting gives that order whatever the machine's own is.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  // File size, reserved, offset of the pixels, size of the info header, width, height. The headers
  // take 14 + 40 = 54 bytes and the pixels 16, which makes 70; a change to the picture's size has
  // to be carried into these numbers.
  for (std::uint32_t v : {70, 0, 54, 40, 2, 2}) u32(v);
  // One colour plane, then 24 bits per pixel.
  u16(1);
  u16(24);
  // No compression, 16 bytes of pixels, 2835 pixels per metre both ways, and no palette.
  for (std::uint32_t v : {0, 16, 2835, 2835, 0, 0}) u32(v);
  // Rows are padded to a multiple of 4 bytes: two pixels of 3 bytes make 6, plus 2 of padding. The
  // length 8 must be given, because the literal contains zero bytes and would otherwise end at the
  // first of them.
  for (int row = 0; row < 2; ++row) b += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  return b;
}

TEST(CliForPeople, ThumbnailsFillTheCacheAndNameFailures) {
  IsolatedHome home;
  TempDir dir;
  test::write_file(dir / "a.bmp", tiny_bmp());
  auto r = cli({"thumbnails", dir.path(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json results = Json::parse(r.out);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(results[0].at("thumbnail").get<std::string>()));
  // The thumbnail must lie in the cache folder of the isolated home, not beside the picture.
  EXPECT_TRUE(results[0].at("thumbnail").get<std::string>().starts_with(text(home.cache_dir())));

  test::write_file(dir / "broken.jpg", "not a picture");
  auto failed = cli({"thumbnails", dir.path()});
  // One unreadable picture makes the whole run end with 1, yet a.bmp is still counted as ready
  // below, so a failure does not stop the other files.
  EXPECT_EQ(failed.exit_code, 1);
  // The file's whole path, joined with the system's separator.
  EXPECT_NE(failed.err.find(text(dir / "broken.jpg") + ": "), std::string::npos) << failed.err;
  EXPECT_NE(failed.out.find("1 thumbnails ready"), std::string::npos) << failed.out;
}

// --shift corrects a camera's clock for one run: the names and the dated
// folders follow the corrected capture time, the files stay as they are.
TEST(CliForPeople, ShiftCorrectsACamerasClockForRenameAndArchive) {
  IsolatedHome home;
  TempDir dir;
  const fs::path samples = fs::path(TIDELARK_FIXTURES_DIR) / "real" / "metadata-extractor-images" / "jpg";
  // Works on copies, so the shared sample pictures stay out of reach of the runs.
  fs::copy_file(samples / "Canon EOS 7D.jpg", dir / "canon.jpg");    // taken 2010-12-12 12:41:35
  fs::copy_file(samples / "Apple iPhone 4.jpg", dir / "phone.jpg");  // taken 2011-01-13 14:33:39
  const auto before = snapshot(dir.path());

  // The two shifts add up for the Canon: -01:02 is -3720 s, plus 30 s gives -3690, so 12:41:35
  // becomes 11:40:05. The phone matches no named camera and gets the 30 s alone: 14:33:39 becomes
  // 14:34:09.
  auto renamed =
      cli({"rename", dir.path(), "--json", "--prefer-taken", "--shift", "Canon EOS 7D=-01:02", "--shift=+0.00:00:30"});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
  const Json entries = Json::parse(renamed.out).at("entries");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("new_name"), "2010-12-12 114005.jpg");
  EXPECT_EQ(entries[0].at("time_shift"), -3690);
  EXPECT_EQ(entries[1].at("new_name"), "2011-01-13 143409.jpg");
  EXPECT_EQ(entries[1].at("time_shift"), 30);

  // The sign covers the whole value: one day, one hour and two minutes back from 2010-12-12
  // 12:41:35 is 2010-12-11 11:39:35.
  auto shown = cli({"rename", dir.path(), "--prefer-taken", "--shift", "Canon EOS 7D=-1.01:02"});
  EXPECT_NE(shown.out.find("canon.jpg -> 2010-12-11 113935.jpg  (clock -1.01:02:00)"), std::string::npos) << shown.out;

  // 3650 days back from 2010-12-12 is 2000-12-14, as two leap days fall in between, so the folder
  // is 2000-12. No general shift is given, so the phone's picture stays in 2011-01.
  auto archived = cli({"archive", dir.path(), "--by", "month", "--json", "--shift", "Canon EOS 7D=-3650.00:00"});
  ASSERT_EQ(archived.exit_code, 0) << archived.err;
  const Json moves = Json::parse(archived.out).at("entries");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].at("target_folder"), "2000-12");
  EXPECT_EQ(moves[1].at("target_folder"), "2011-01");
  EXPECT_EQ(snapshot(dir.path()), before);

  // In order: no sign, a one-digit minute, an hour past 23, a second of 60, an empty camera name,
  // days that are no number, too many days, and seconds announced but left out. Each must be
  // refused as a usage error that quotes the value as given.
  for (const char* bad :
       {"01:00", "+1:5", "+24:00", "Canon=+1:00:60", "=+1:00", "+x.01:00", "+99999.00:00", "+1:00:"}) {
    auto r = cli({"rename", dir.path(), "--shift", bad});
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_NE(r.err.find(std::string("\"") + bad + "\""), std::string::npos) << r.err;
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace tidelark
