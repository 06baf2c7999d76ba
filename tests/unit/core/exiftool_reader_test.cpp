// The ExifTool reader against Debian's real exiftool and against small
// stand-in scripts that print given lines.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <stop_token>
#include <thread>

#include "core_helpers.hpp"
#include "utils/exiftool_reader.hpp"
#include "utils/movie_reader.hpp"

namespace tidelark {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

// Pads each field, so 2023, 5, 6, 7, 8, 9 becomes "2023-05-06 07:08:09". That is 19 characters and
// a terminator, which fits the buffer, and the expected values below are written in this form.
std::string text(const LocalDateTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

// Turns a reader's answer into plain strings, so that one EXPECT_EQ checks time and label
// together. No answer stays nullopt, which keeps "no date found" distinct from a pair of empty
// strings.
std::optional<std::pair<std::string, std::string>> with_label(const std::optional<CaptureTime>& found) {
  if (!found) return std::nullopt;
  return std::pair(text(found->time), found->label);
}

TEST(ExifToolOutput, FirstDateLineWinsAndItsLineNumberNamesIt) {
  using Result = std::optional<std::pair<std::string, std::string>>;
  const std::pair<std::string, Result> cases[] = {
      {"2023:05:06 07:08:09\n2023:05:06 07:08:10\n2023:05:06 07:08:11\n", {{"2023-05-06 07:08:09", "original"}}},
      {"\n2023:05:06 07:08:10\n", {{"2023-05-06 07:08:10", "digitized"}}},
      {"junk\nmore junk\n2023:05:06 07:08:10\n", {{"2023-05-06 07:08:10", "mediacreate"}}},
      {"a\nb\nc\n\n2023:05:06 07:08:10", {{"2023-05-06 07:08:10", "exif"}}},
      // With -f a missing tag prints "-" and keeps its line.
      {"-\n2023:05:06 07:08:10\n-\n", {{"2023-05-06 07:08:10", "digitized"}}},
      {"-\n-\n2023:05:06 07:08:10\n", {{"2023-05-06 07:08:10", "mediacreate"}}},
      {"  2023:05:06 07:08:09\t\r\n", {{"2023-05-06 07:08:09", "original"}}},
      {"\xC2\xA0"
       "2023:05:06 07:08:09\xE3\x80\x80\n",
       {{"2023-05-06 07:08:09", "original"}}},
      // Not a date as a whole.
      {"2023:05:06 07:08:09+08:00\n", std::nullopt},
      {"2023-05-06 07:08:09\n", std::nullopt},
      {"2023:5:6 7:8:9\n", std::nullopt},
      {"0000:00:00 00:00:00\n", std::nullopt},
      {"2023:02:29 00:00:00\n", std::nullopt},
      {"2023:13:01 00:00:00\n2024:02:29 23:59:59\n", {{"2024-02-29 23:59:59", "digitized"}}},
      {"2023:05:06 24:00:00\n", std::nullopt},
      {"2023:05:06 07:08:09\xff\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(with_label(ExifToolReader::parse_output(output)), expected) << output;
  }
}

TEST(ExifToolReader, PassesTheArgumentsWithThePathAsOne) {
  TempDir dir;
  auto args_file = dir / "args";
  // The script ends each argument it receives with a bar, so the recorded text shows where one
  // stops and the next begins. A path split at its spaces or its line break would show extra bars.
  // The date it prints at the end is what makes capture_time succeed.
  auto program = write_script(dir / "exiftool", "for a in \"$@\"; do printf '%s|' \"$a\"; done > '" +
                                                    args_file.string() + "'\necho '2023:05:06 07:08:09'\n");
  ExifToolReader reader(program.string());
  const std::string file = (dir / "a b 'c' $(touch x) \"d\"\nnew line.jpg").string();
  ASSERT_TRUE(reader.capture_time(file));
  // The order of the three tags matters: it decides which output line each one gets, and
  // parse_output names the date by that line. The -d format gives the colon-separated date the
  // parser accepts, and -s3 leaves out the tag names, which would keep a line from being a date as
  // a whole.
  EXPECT_EQ(
      test::read_file(args_file),
      "-api|QuickTimeUTC|-DateTimeOriginal|-CreateDate|-MediaCreateDate|-s3|-f|-d|%Y:%m:%d %H:%M:%S|" + file + "|");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));

  // A relative path that looks like an option is still a file name.
  EXPECT_EQ(ExifToolReader::arguments("-ver.jpg").back(), "./-ver.jpg");
  // The path starts with "a", not a dash, so it cannot be taken for an option and is passed on
  // unchanged.
  EXPECT_EQ(ExifToolReader::arguments("a/-ver.jpg").back(), "a/-ver.jpg");
}

TEST(ExifToolReader, InputIsEmptyErrorsAndExitStatusAreIgnored) {
  TempDir dir;
  auto program = write_script(dir / "tool", "cat > '" + (dir / "stdin").string() +
                                                "'\n"
                                                "echo '2023:05:06 07:08:09' >&2\n"
                                                "echo 'Warning: something'\n"
                                                "echo '2024:01:02 03:04:05'\n"
                                                "exit 3\n");
  ExifToolReader reader(program.string());
  EXPECT_EQ(with_label(reader.capture_time_with_source(dir / "f.jpg")),
            std::pair(std::string("2024-01-02 03:04:05"), std::string("digitized")));
  EXPECT_EQ(test::read_file(dir / "stdin"), "");
  auto time = reader.capture_time(dir / "f.jpg");
  ASSERT_TRUE(time);
  EXPECT_EQ(text(*time), "2024-01-02 03:04:05");
}

TEST(ExifToolReader, AProgramThatCannotRunGivesNothing) {
  TempDir dir;
  test::write_file(dir / "not-executable", "#!/bin/sh\necho '2023:05:06 07:08:09'\n");
  // In order: no name at all, a path that does not exist, a file written as plain text rather than
  // as a script, a folder, and a bare name to be looked up on PATH. Each must end as an empty
  // answer from both calls.
  const std::string programs[] = {
      "",
      (dir / "missing").string(),
      (dir / "not-executable").string(),
      dir.path().string(),
      "tidelark-no-such-program-on-path",
  };
  for (const auto& program : programs) {
    ExifToolReader reader(program);
    EXPECT_FALSE(reader.capture_time_with_source(dir / "f.jpg")) << program;
    EXPECT_FALSE(reader.capture_time(dir / "f.jpg")) << program;
  }
}

TEST(ExifToolReader, ProgramWithoutFolderIsFoundOnPath) {
  TempDir dir;
  write_script(dir / "exiftool", "echo '2023:05:06 07:08:09'\n");
  test::ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
  EXPECT_TRUE(ExifToolReader("exiftool").capture_time(dir / "f.jpg"));
}

// The script prints a valid date before it waits, yet the answer must be empty: output of a run
// that hit its time limit is not used. It records its own process id and that of its background
// sleep, so the test can check that both were ended.
TEST(ExifToolReader, AStuckProgramIsKilledWithWhatItStarted) {
  TempDir dir;
  auto program = write_script(dir / "stuck", "echo $$ > '" + (dir / "pid").string() +
                                                 "'\n"
                                                 "sleep 120 &\n"
                                                 "echo $! > '" +
                                                 (dir / "child").string() +
                                                 "'\n"
                                                 "echo '2023:05:06 07:08:09'\n"
                                                 "wait\n");
  ExifToolReader reader(program.string(), 500ms);
  EXPECT_FALSE(reader.capture_time_with_source(dir / "f.jpg"));
  // The 500 ms limit has to leave the script time to write both files, because std::stol throws on
  // empty text.
  long pid = std::stol(test::read_file(dir / "pid"));
  long child = std::stol(test::read_file(dir / "child"));
  // Checked once, without a wait: the program itself must be gone by the time the call returns.
  EXPECT_TRUE(test::process_gone(pid));
  // The grandchild may need a moment to be reaped by init, but it must have been killed.
  for (int i = 0; i < 200 && !test::process_gone(child); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(test::process_gone(child));
}

// The first file uses up the 300 ms limit, and the reader then answers the other two with nothing,
// without a start. The single "run" line proves it; three starts would leave three. Otherwise a
// folder of many videos would cost one full time limit for each.
TEST(ExifToolReader, AfterOneStuckRunTheCallStartsNoMore) {
  TempDir dir;
  auto runs = dir / "runs";
  auto program = write_script(dir / "trickle", "echo run >> '" + runs.string() + "'\nsleep 120\n");
  ExifToolReader reader(program.string(), 300ms);
  for (const char* name : {"a.mov", "b.mov", "c.mov"}) EXPECT_FALSE(reader.capture_time(dir / name)) << name;
  EXPECT_EQ(test::read_file(runs), "run\n");
}

TEST(ExifToolReader, TheWholeCallHasABudget) {
  TempDir dir;
  auto runs = dir / "runs";
  auto program =
      write_script(dir / "slow", "echo run >> '" + runs.string() + "'\nsleep 1\necho '2023:05:06 07:08:09'\n");
  // Each run fits its own limit; together they pass the call's budget, and
  // the files after that get nothing instead of another run.
  ExifToolReader reader(program.string(), 10s, 5s);
  int answered = 0;
  for (int i = 0; i < 10; ++i) answered += reader.capture_time(dir / ("f" + std::to_string(i) + ".mov")) ? 1 : 0;
  // Each start appends "run" and a line break, four bytes, so the size divided by four is the
  // number of starts. A run cut off by the budget is started but not answered, hence started may
  // exceed answered. With runs of at least one second and a budget of five, ten starts cannot fit.
  const auto started = test::read_file(runs).size() / 4;
  EXPECT_GE(answered, 1);
  EXPECT_LT(started, 10u);
  EXPECT_GE(started, static_cast<size_t>(answered));
}

TEST(ExifToolReader, AStopRequestEndsTheRunAndStartsNoOther) {
  TempDir dir;
  auto runs = dir / "runs";
  auto program = write_script(dir / "stuck", "echo run >> '" + runs.string() + "'\nsleep 120\n");
  std::stop_source stop;
  // The two defaults are spelled out just to reach the stop token, the last parameter.
  ExifToolReader reader(program.string(), ExifToolReader::kDefaultTimeLimit, ExifToolReader::kDefaultCallBudget,
                        stop.get_token());
  // Waits up to 10 s (2000 times 5 ms) for the script's line, then asks for the stop while the
  // main thread is still inside capture_time.
  std::thread quit([&] {
    // Once the line is written, not once the file exists: a kill between
    // the two would leave it empty.
    for (int i = 0; i < 2000 && !(std::filesystem::exists(runs) && test::read_file(runs) == "run\n"); ++i) {
      std::this_thread::sleep_for(5ms);
    }
    stop.request_stop();
  });
  // Without the stop this waits the 30 s time limit.
  EXPECT_FALSE(reader.capture_time(dir / "a.mov"));
  // Joining first makes certain that the stop was requested before the second file is tried. It is
  // also why the check above is an EXPECT: an ASSERT would return from the test on failure, and
  // destroying a thread that was not joined ends the whole process.
  quit.join();
  EXPECT_FALSE(reader.capture_time(dir / "b.mov"));
  EXPECT_EQ(test::read_file(runs), "run\n");
}

TEST(ExifToolReader, ExitIsSeenEvenWhenSomethingStillHoldsTheOutput) {
  TempDir dir;
  // The script ends at once; its background sleep keeps the pipe open.
  auto program = write_script(
      dir / "tool", "sleep 120 &\necho $! > '" + (dir / "child").string() + "'\necho '2023:05:06 07:08:09'\n");
  // The sleep inherits the script's output, so a reader waiting for end of file would sit until
  // the 60 s limit and give nothing. An answer here means the script's own exit ended the wait.
  ExifToolReader reader(program.string(), 60s);
  EXPECT_TRUE(reader.capture_time_with_source(dir / "f.jpg"));
  long child = std::stol(test::read_file(dir / "child"));
  // The leftover sleep must be ended too, although the run succeeded. It gets up to 2 s to
  // disappear, far less than its own 120 s.
  for (int i = 0; i < 200 && !test::process_gone(child); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(test::process_gone(child));
}

// Counts starts through the lines in "runs". The question with the label starts the program, and
// the one without it, for the same file, reuses that answer. Then b.jpg and a.jpg again each add a
// start, which makes three.
TEST(ExifToolReader, OneRunAnswersBothQuestionsAboutAFile) {
  TempDir dir;
  auto runs = dir / "runs";
  auto program = write_script(dir / "tool", "echo run >> '" + runs.string() + "'\necho '2023:05:06 07:08:09'\n");
  ExifToolReader reader(program.string());
  ASSERT_TRUE(reader.capture_time_with_source(dir / "a.jpg"));
  auto time = reader.capture_time(dir / "a.jpg");
  ASSERT_TRUE(time);
  EXPECT_EQ(text(*time), "2023-05-06 07:08:09");
  EXPECT_EQ(test::read_file(runs), "run\n");
  // Another file, or a third question, runs it again.
  ASSERT_TRUE(reader.capture_time(dir / "b.jpg"));
  ASSERT_TRUE(reader.capture_time_with_source(dir / "a.jpg"));
  EXPECT_EQ(test::read_file(runs), "run\nrun\nrun\n");
}

TEST(ExifToolReader, OutputPastTheCapEndsTheProgram) {
  TempDir dir;
  struct Case {
    const char* script;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      // Whole lines before the cap still count.
      {"echo -\nwhile :; do echo '2023:05:06 07:08:09'; done\n", {{"2023-05-06 07:08:09", "digitized"}}},
      // One endless line has no whole line at all.
      {"yes | tr -d '\\n'\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto program = write_script(dir / "flood", c.script);
    // A new reader for each script: the file name is the same, and an answer kept from the
    // previous case must not be reused.
    ExifToolReader reader(program.string(), 60s);
    EXPECT_EQ(with_label(reader.capture_time_with_source(dir / "f.jpg")), c.expected);
  }
}

TEST(ExifToolReader, RealExifTool) {
  if (!std::filesystem::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
  auto real = test::fixtures_dir() / "real";
  // Without this check, a missing fixtures folder would let the cases that expect no answer pass
  // for the wrong reason.
  ASSERT_TRUE(std::filesystem::is_directory(real)) << real;
  ExifToolReader reader("exiftool");
  struct Case {
    std::filesystem::path file;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {real / "metadata-extractor-images/jpg/Canon EOS 7D.jpg", {{"2010-12-12 12:41:35", "original"}}},
      {real / "metadata-extractor-images/heic/IMG_2927.HEIC", {{"2020-05-04 18:39:11", "original"}}},
      // No DateTimeOriginal: "-" holds its line, so the movie's CreateDate
      // keeps the label of its own line.
      {real / "metadata-extractor-images/mov/with-gps.mov", {{"2019-07-24 08:25:57", "digitized"}}},
      {real / "exifr/test/fixtures/noexif.jpg", std::nullopt},
      {real / "does-not-exist.jpg", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_label(reader.capture_time_with_source(c.file)), c.expected) << c.file;
  }
}

// QuickTime keeps its times in UTC; both readers give them as local time.
// Videos whose time comes from the movie header, away from UTC.
TEST(ExifToolReader, RealExifToolGivesVideosInLocalTimeAsTheMovieReaderDoes) {
  if (!std::filesystem::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
  auto real = test::fixtures_dir() / "real";
  // The zone is read again after TZ is set and after it is restored.
  struct Reread {
    ~Reread() { tzset(); }
  };
  // The base class is there for the order of destruction. Members go before bases, so tz first
  // puts the old TZ back and then ~Reread calls tzset. A destructor in Zone itself would run while
  // TZ still held the test's value, and later tests would keep Shanghai time.
  struct Zone : Reread {
    test::ScopedEnv tz{"TZ", "Asia/Shanghai"};
    Zone() { tzset(); }
  } zone;
  ExifToolReader reader("exiftool");
  for (const char* file : {"gpmf-parser/samples/max-heromode.mp4", "metadata-extractor-images/mp4/with-gps.mp4",
                           "nom-exif/testdata/udta.auth.mp4"}) {
    auto built_in = movie_capture_time(real / file, false);
    auto through_exiftool = reader.capture_time(real / file);
    // Both must have an answer before they are compared, since the next line dereferences them.
    ASSERT_TRUE(built_in && through_exiftool) << file;
    EXPECT_EQ(text(*through_exiftool), built_in->text) << file;
  }
  // The header of this one says 2019-11-18 15:45:32 UTC.
  EXPECT_EQ(with_label(reader.capture_time_with_source(real / "gpmf-parser/samples/max-heromode.mp4")),
            (std::pair<std::string, std::string>("2019-11-18 23:45:32", "digitized")));
}

TEST(ExifToolReader, SettingsSelectTheReader) {
  AppConfig config;
  EXPECT_EQ(dynamic_cast<ExifToolReader*>(make_capture_time_reader(config).get()), nullptr);
  // The provider's name is matched with its case: "ExifTool" still gives the built-in reader,
  // "exiftool" the other one.
  config.exif_provider = "ExifTool";
  EXPECT_EQ(dynamic_cast<ExifToolReader*>(make_capture_time_reader(config).get()), nullptr);
  config.exif_provider = "exiftool";
  auto reader = make_capture_time_reader(config);
  auto* exiftool = dynamic_cast<ExifToolReader*>(reader.get());
  ASSERT_NE(exiftool, nullptr);
  EXPECT_EQ(exiftool->program(), "exiftool");
  // An empty path is handed on as it is, not replaced by the default name. Such a reader then
  // finds nothing, as the test of programs that cannot run shows.
  config.exiftool_path = "";
  // This destroys the previous reader, so the pointer from the earlier cast must be taken anew
  // before it is used.
  reader = make_capture_time_reader(config);
  exiftool = dynamic_cast<ExifToolReader*>(reader.get());
  ASSERT_NE(exiftool, nullptr);
  EXPECT_EQ(exiftool->program(), "");
  config.exiftool_path = "/opt/exiftool/exiftool";
  EXPECT_EQ(dynamic_cast<ExifToolReader*>(make_capture_time_reader(config).get())->program(), config.exiftool_path);
}

}  // namespace
}  // namespace tidelark
