// The Windows system services: known folders, drives, child processes and
// the recycle bin (run under Wine in CI).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/drives.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/trash.hpp"
#include "support/test_support.hpp"
#include "support/windows/wine.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::under_wine;

// The system sets LOCALAPPDATA for every process from the same profile the
// known folder comes from.
TEST(WindowsPaths, LiveInLocalAppData) {
  const char* local = std::getenv("LOCALAPPDATA");
  // This is an ASSERT because the null that std::getenv gives for an unset variable must not reach
  // fs::u8path on the next line.
  ASSERT_NE(local, nullptr);
  const fs::path base = fs::u8path(local);
  EXPECT_EQ(platform::settings_dir(), base / "com.wendmoor.tidelark");
  EXPECT_EQ(platform::thumbnail_dir(), base / "Tidelark" / "thumbnails");
  EXPECT_EQ(platform::update_dir(), base / "Tidelark" / "updates");
  EXPECT_EQ(platform::journal_dir(), base / "Tidelark" / "journal");
  EXPECT_TRUE(fs::is_directory(platform::temp_dir()));
}

TEST(WindowsDrives, ListsTheSystemDriveAsALetterRoot) {
  const auto roots = platform::list_drive_roots();
  wchar_t windows_dir[MAX_PATH];
  // The call returns the length of the path, or 0 when it fails. More than 2 characters leaves
  // room for a root such as C:\, so the first one can be read as a drive letter.
  ASSERT_GT(GetWindowsDirectoryW(windows_dir, MAX_PATH), 2U);
  // A drive letter is ASCII, so narrowing the wide character loses nothing: C:\windows gives
  // "C:\".
  const std::string system_root = {static_cast<char>(windows_dir[0]), ':', '\\'};
  EXPECT_NE(std::find(roots.begin(), roots.end(), system_root), roots.end());
  EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
}

struct RunCase {
  const char* what;
  std::vector<std::string> args;
  std::size_t max_output;
  platform::RunStatus status;
  // Compared as a prefix, so an empty string matches whatever was captured; the TimedOut row uses
  // that.
  std::string out_starts;
};

TEST(WindowsProcess, CapturesOutputWithinItsBounds) {
  // cmd.exe is on every Windows and in every Wine prefix.
  const std::vector<RunCase> cases = {
      {"prints and ends", {"/c", "echo tidelark"}, 1000, platform::RunStatus::Finished, "tidelark"},
      {"arguments keep their spaces", {"/c", "echo", "a  b"}, 1000, platform::RunStatus::Finished, "\"a  b\""},
      {"endless output is cut",
       {"/c", "for /l %i in (1,0,2) do @echo xxxxxxxxxxxxxxxx"},
       500,
       platform::RunStatus::TooMuchOutput,
       "xxxxxxxx"},
      {"endless work is stopped", {"/c", "for /l %i in (1,0,2) do @rem"}, 1000, platform::RunStatus::TimedOut, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share the 3 s bound. The printing loop has to reach its 500 bytes before that,
    // while the silent loop prints nothing and can end only by the clock.
    auto result = platform::run_and_capture("cmd", c.args, 3s, c.max_output);
    EXPECT_EQ(result.status, c.status);
    // A prefix and not the whole text, since echo ends its line with a line break and the cut
    // output is longer than the eight x's looked for.
    EXPECT_TRUE(result.out.starts_with(c.out_starts)) << result.out;
    // The cap holds for every status, also for output that was cut: at most 500 bytes may be kept
    // in that row.
    EXPECT_LE(result.out.size(), c.max_output);
  }
  // A program that cannot be found and an empty name both have to give NotStarted, not a finished
  // run with an empty output.
  EXPECT_EQ(platform::run_and_capture("no-such-program-tidelark", {}, 3s, 100).status, platform::RunStatus::NotStarted);
  EXPECT_EQ(platform::run_and_capture("", {}, 3s, 100).status, platform::RunStatus::NotStarted);
}

TEST(WindowsTrash, RecyclesNeverDeletes) {
  test::TempDir dir;
  const fs::path file = dir / L"trash-me-\u00E9.jpg";
  test::write_file(file, "keep me");
  auto trashed = platform::move_to_trash(file);
  ASSERT_TRUE(trashed) << trashed.error();
  EXPECT_FALSE(fs::exists(file));
  // The skip comes after the checks that hold on every system: the call succeeded and the file has
  // left its folder.
  if (!under_wine()) GTEST_SKIP() << "finding the item in the Recycle Bin is only checked under Wine so far";
  // Wine recycles into the host's freedesktop trash; ctest points it at a
  // folder of the build (XDG_DATA_HOME), so the item can be found there.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home == nullptr) GTEST_SKIP() << "XDG_DATA_HOME is not set: the host trash is not known";
  // Wine maps the host's root to drive Z: by default, so a host folder /build/data is reached as
  // Z:/build/data/Trash/files.
  const fs::path trash_files = fs::u8path(std::string("Z:") + data_home) / "Trash" / "files";
  bool found = false;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception; found then stays false and the test fails below.
  for (const auto& entry : fs::directory_iterator(trash_files, error)) {
    // Only the ASCII start of the name is compared, as a trash may rename an item whose name is
    // taken; the content then confirms it.
    if (entry.path().filename().native().starts_with(L"trash-me-") && test::read_file(entry.path()) == "keep me") {
      found = true;
    }
  }
  EXPECT_TRUE(found) << "not in " << trash_files.string();
}

TEST(WindowsTrash, MissingFileIsAnError) {
  test::TempDir dir;
  auto trashed = platform::move_to_trash(dir / "missing.jpg");
  ASSERT_FALSE(trashed);
  // Error 2 is ERROR_FILE_NOT_FOUND, so the system's own code has to reach the end of the message.
  EXPECT_TRUE(trashed.error().ends_with("(os error 2)")) << trashed.error();
}

}  // namespace
}  // namespace tidelark
