// The Windows file services against real folders (run under Wine in CI).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "platform/batch_files.hpp"
#include "platform/fault_injection.hpp"
#include "platform/file_ops.hpp"
#include "platform/file_times.hpp"
#include "platform/folder_listing.hpp"
#include "platform/os_error.hpp"
#include "platform/whole_file.hpp"
#include "platform/windows/wide.hpp"
#include "support/test_support.hpp"
#include "support/windows/wine.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The temporary folder's own clean-up cannot list past MAX_PATH.
std::wstring windows_long(const fs::path& path) { return L"\\\\?\\" + path.native(); }

// A folder path below `dir` past MAX_PATH (not made).
fs::path deep_below(const fs::path& dir) {
  // Each turn adds a separator and 40 characters, a name short enough for any Windows file system.
  // From a `dir` of 40 characters the length goes 81, 122 and so on, and the loop stops at 327,
  // well over MAX_PATH (260).
  fs::path deep = dir;
  while (deep.native().size() < 300) deep /= std::wstring(40, L'd');
  return deep;
}

// Takes away the empty folders from `folder` up to `dir`.
void remove_folders(fs::path folder, const fs::path& dir) {
  // RemoveDirectoryW takes only empty folders, so the walk goes from the innermost one upwards and
  // files must be deleted beforehand. `folder` has to lie below `dir`: otherwise the walk would
  // reach the root, whose parent is itself, and not end.
  for (; folder != dir; folder = folder.parent_path()) RemoveDirectoryW(windows_long(folder).c_str());
}

// A set, because directory_iterator promises no order.
std::set<std::wstring> names_in(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().native());
  return names;
}

TEST(WindowsErrorText, IsTheSystemMessageThenTheCode) {
  const std::string text = platform::os_error_text(ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(text.ends_with(" (os error 2)")) << text;
  const std::string message = text.substr(0, text.size() - std::string(" (os error 2)").size());
  EXPECT_FALSE(message.empty());
  // System messages normally end in a line break, which would split the message from its code.
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
}

// A failed COM call reads as a message and a code a person can look up: a
// Windows error inside it as that error, the imaging component's own codes
// (which the system has no message for) by what they mean, the rest in hex.
TEST(WindowsErrorText, FailedComCallsReadAsTextAndHexCode) {
  // HRESULT_FROM_WIN32 keeps the Windows error in the low 16 bits: 0x80070002 holds error 2.
  // E_OUTOFMEMORY is 0x8007000E, which holds 14, ERROR_OUTOFMEMORY, so both must read just like
  // the plain error.
  const std::vector<std::pair<HRESULT, std::string>> cases = {
      {static_cast<HRESULT>(0x88982F50), "No image codec for this format (os error 0x88982F50)"},
      {static_cast<HRESULT>(0x88982F07), "Unknown image format (os error 0x88982F07)"},
      {static_cast<HRESULT>(0x88982F60), "Image data is damaged (os error 0x88982F60)"},
      {static_cast<HRESULT>(0x88982F80), "Image pixel format not supported (os error 0x88982F80)"},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), platform::os_error_text(ERROR_FILE_NOT_FOUND)},
      {E_OUTOFMEMORY, platform::os_error_text(ERROR_OUTOFMEMORY)},
      {static_cast<HRESULT>(0x8899ABCD), "Unknown error (os error 0x8899ABCD)"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(platform::windows::hresult_text(code), text);
  // One the system has a message for keeps it.
  const std::string not_implemented = platform::windows::hresult_text(E_NOTIMPL);
  // E_NOTIMPL carries no Windows error inside, so its code stays in hex although the message is
  // the system's.
  EXPECT_TRUE(not_implemented.ends_with(" (os error 0x80004001)")) << not_implemented;
  EXPECT_FALSE(not_implemented.starts_with("Unknown error")) << not_implemented;
}

TEST(WindowsRename, NeverReplacesAnExistingFile) {
  test::TempDir dir;
  write_file(dir / "a.jpg", "A");
  write_file(dir / "b.jpg", "B");
  auto moved = platform::rename_no_replace(dir / "a.jpg", dir / "b.jpg");
  ASSERT_FALSE(moved);
  // 183 is ERROR_ALREADY_EXISTS; the two reads below show that neither file was touched.
  EXPECT_TRUE(moved.error().ends_with("(os error 183)")) << moved.error();
  EXPECT_EQ(read_file(dir / "a.jpg"), "A");
  EXPECT_EQ(read_file(dir / "b.jpg"), "B");
}

TEST(WindowsRename, CaseOnlyChangeOfOneFileWorks) {
  test::TempDir dir;
  write_file(dir / "photo.jpg", "P");
  // Where names ignore case, the target already exists as the source itself, so a bare check for
  // an existing target would refuse this rename.
  ASSERT_TRUE(platform::rename_no_replace(dir / "photo.jpg", dir / "PHOTO.JPG"));
  // The folder's listing is compared because opening the file by path would succeed under either
  // spelling.
  EXPECT_EQ(names_in(dir.path()), std::set<std::wstring>{L"PHOTO.JPG"});
  EXPECT_EQ(read_file(dir / "PHOTO.JPG"), "P");
  // The same name again is no change at all.
  EXPECT_TRUE(platform::rename_no_replace(dir / "PHOTO.JPG", dir / "PHOTO.JPG"));
}

TEST(WindowsRename, KeepsUnicodeNamesAndWorksBeyondMaxPath) {
  test::TempDir dir;
  const fs::path deep = deep_below(dir.path());
  ASSERT_TRUE(platform::make_directories(deep));
  const fs::path from = deep / L"\u96EA\u666F.jpg";
  const fs::path to = deep / L"2024-01-02 030405 \u00E9.jpg";
  ASSERT_TRUE(platform::write_whole_file(from, "snow"));
  ASSERT_TRUE(platform::rename_no_replace(from, to));
  // Together with the read below, this shows that the file moved and was not copied.
  EXPECT_FALSE(platform::entry_exists(from));
  auto back = platform::read_whole_file(to, 100);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, "snow");
}

// Past MAX_PATH, where the C runtime's own status calls fail on a Windows
// without the long-path policy.
TEST(WindowsPathKind, TellsWhatIsThereAtAnyDepth) {
  test::TempDir dir;
  const fs::path deep = deep_below(dir.path());
  ASSERT_TRUE(platform::make_directories(deep / L"sub"));
  ASSERT_TRUE(platform::write_whole_file(deep / L"\u96EA.jpg", "snow"));
  std::wstring slashed = deep.native();
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  using Kind = platform::PathKind;
  // A path that leads through a missing folder, or through a file as if it were a folder, is
  // Nothing and not an error, and so is the empty path. NUL exists but is a device, hence Other.
  const std::vector<std::pair<fs::path, Kind>> cases = {
      {deep, Kind::Folder},
      {fs::path(slashed + L"/sub"), Kind::Folder},
      {deep / L"sub" / L"..", Kind::Folder},
      {deep / L"\u96EA.jpg", Kind::File},
      {deep / L"missing", Kind::Nothing},
      {deep / L"missing" / L"a.jpg", Kind::Nothing},
      {deep / L"\u96EA.jpg" / L"a.jpg", Kind::Nothing},
      {dir / L"short.jpg", Kind::Nothing},
      {dir.path(), Kind::Folder},
      {fs::path(), Kind::Nothing},
      {fs::path(L"NUL"), Kind::Other},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(platform::path_kind(path), kind) << path.string();
  // Relative to a working folder that deep, short paths are long ones.
  const fs::path was = fs::current_path();
  // Windows may refuse a working folder this deep. With the error code the call does not throw,
  // and only the relative checks are left out.
  std::error_code moved;
  fs::current_path(deep, moved);
  if (!moved) {
    EXPECT_EQ(platform::path_kind(L"sub"), Kind::Folder);
    // Goes into sub and back out, so it names the file directly in `deep`.
    EXPECT_EQ(platform::path_kind(L"sub\\..\\\u96EA.jpg"), Kind::File);
    EXPECT_EQ(platform::path_kind(L"missing"), Kind::Nothing);
    // Windows does not remove a folder that is a process's working folder, so this must come
    // before the clean-up below.
    fs::current_path(was);
  } else {
    std::printf("relative paths not checked: cannot work in a folder that deep (%s)\n", moved.message().c_str());
  }
  // The file goes first, since its folder can only be removed once empty.
  DeleteFileW(windows_long(deep / L"\u96EA.jpg").c_str());
  remove_folders(deep / L"sub", dir.path());
}

using test::under_wine;

FILETIME filetime(std::int64_t unix_seconds, std::uint32_t hundred_ns) {
  // FILETIME counts steps of 100 ns from 1601, and 11644473600 is the number of seconds from there
  // to 1970. For 1623752430 and 5000000 the sum is 13268226030 seconds, which gives
  // 132682260305000000 steps.
  const auto ticks = static_cast<std::uint64_t>(unix_seconds + 11644473600LL) * 10000000ULL + hundred_ns;
  // The first cast keeps the low 32 bits, the shift brings down the high ones.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Sets the times of `path`; a null pointer leaves that time alone.
void set_times(const fs::path& path, const FILETIME* created, const FILETIME* modified) {
  // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs; the file's data is not opened for
  // writing.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, created, nullptr, modified));
  CloseHandle(file);
}

TEST(WindowsFileTimes, ReportsTheRealCreationTime) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine cannot set a creation time: the Linux file systems under it keep no settable birth time";
  }
  test::TempDir dir;
  write_file(dir / "f.jpg", "12345");
  // 2021-06-15 10:20:30.5 UTC.
  const FILETIME created = filetime(1623752430, 5000000);
  set_times(dir / "f.jpg", &created, nullptr);
  auto status = platform::file_status(dir / "f.jpg");
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->created);
  EXPECT_EQ(status->created->seconds, 1623752430);
  // 5000000 steps of 100 ns are half a second, or 500000000 ns.
  EXPECT_EQ(status->created->nanoseconds, 500000000U);
}

TEST(WindowsFileTimes, ReportsModificationTimeSizeAndIdentity) {
  test::TempDir dir;
  write_file(dir / "f.jpg", "12345");
  // 2019-01-02 03:04:05.25 UTC.
  const FILETIME modified = filetime(1546398245, 2500000);
  set_times(dir / "f.jpg", nullptr, &modified);
  auto status = platform::file_status(dir / "f.jpg");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->regular_file);
  EXPECT_EQ(status->size, 5U);
  ASSERT_TRUE(status->modified);
  EXPECT_EQ(status->modified->seconds, 1546398245);
  // 2500000 steps of 100 ns are 250000000 ns; losing the part below a second would show here.
  EXPECT_EQ(status->modified->nanoseconds, 250000000U);
  // Only its presence is checked, as this test sets no creation time.
  EXPECT_TRUE(status->created);
  // A rename keeps the file's identity; another file at the name does not.
  ASSERT_TRUE(platform::rename_no_replace(dir / "f.jpg", dir / "g.jpg"));
  auto renamed = platform::file_status(dir / "g.jpg");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->inode, status->inode);
  write_file(dir / "f.jpg", "other");
  // The first file still exists as g.jpg, so its identity cannot have been reused for the new one.
  EXPECT_NE(platform::file_status(dir / "f.jpg")->inode, status->inode);
  EXPECT_FALSE(platform::file_status(dir / "missing.jpg"));
}

TEST(WindowsFolderListing, ListsOnlyFoldersWithBackslashPaths) {
  test::TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / L"\u00E9t\u00E9");
  write_file(dir / "file.jpg", "x");
  const std::string parent = dir.path().string();
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& folder : platform::list_subfolders(parent)) found.insert({folder.name, folder.path});
  // Names and paths come back as UTF-8, and file.jpg must not be among them.
  const std::set<std::pair<std::string, std::string>> expected = {
      {"a", parent + "\\a"}, {"\xC3\xA9t\xC3\xA9", parent + "\\\xC3\xA9t\xC3\xA9"}};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(platform::folder_readable(parent));
  // A file is not a readable folder, even though it exists.
  EXPECT_FALSE(platform::folder_readable(parent + "\\file.jpg"));
  EXPECT_FALSE(platform::folder_readable(parent + "\\missing"));
}

// Past MAX_PATH the \\?\ form is taken as it is: "/", "." and ".." must be
// gone from it first.
TEST(WindowsFolderListing, ListsEveryEntryPastMaxPathWhateverTheSeparators) {
  test::TempDir dir;
  const fs::path deep = deep_below(dir.path());
  ASSERT_TRUE(platform::make_directories(deep / L"sub"));
  ASSERT_TRUE(platform::write_whole_file(deep / L"a.jpg", "a"));
  ASSERT_TRUE(platform::write_whole_file(deep / L"\u96EA.jpg", "snow"));
  std::wstring slashed = deep.native();
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  using Kind = platform::EntryKind;
  // The third value is the link flag, false for ordinary entries. "." and ".." must not be
  // reported, or the sets would differ.
  const std::set<std::tuple<std::wstring, Kind, bool>> expected = {
      {L"a.jpg", Kind::File, false}, {L"sub", Kind::Folder, false}, {L"\u96EA.jpg", Kind::File, false}};
  // Four spellings of one folder: backslashes, slashes, and two that pass through "sub" and back.
  // Each must list the same three entries.
  for (const fs::path& folder :
       {deep, fs::path(slashed), fs::path(slashed + L"/sub/.."), deep / L"." / L"sub" / L".."}) {
    std::set<std::tuple<std::wstring, Kind, bool>> found;
    for (const auto& item : platform::list_folder(folder)) found.insert({item.name.native(), item.kind, item.link});
    EXPECT_EQ(found, expected) << folder.string();
  }
  // A file, a missing folder and an empty path all give an empty list, so a caller cannot tell
  // them from an empty folder by the list alone.
  EXPECT_TRUE(platform::list_folder(deep / L"a.jpg").empty());
  EXPECT_TRUE(platform::list_folder(deep / L"missing").empty());
  EXPECT_TRUE(platform::list_folder(fs::path()).empty());
  for (const auto* name : {L"a.jpg", L"\u96EA.jpg"}) DeleteFileW(windows_long(deep / name).c_str());
  remove_folders(deep / L"sub", dir.path());
}

TEST(WindowsLockedFile, LocksAgainstOtherOpenersButNotReaders) {
  test::TempDir dir;
  const fs::path journal = dir / "journal.log";
  {
    // The lock lasts as long as `held`, so the block around it decides when the journal is free
    // again.
    auto held = platform::LockedFile::create(journal);
    ASSERT_TRUE(held) << held.error();
    ASSERT_TRUE(held->append_synced("one\n"));
    ASSERT_TRUE(held->append("two\n"));
    // Refused even to the same process, while the plain read below still gets through.
    EXPECT_FALSE(platform::LockedFile::try_open(journal));
    EXPECT_EQ(read_file(journal), "one\ntwo\n");
    EXPECT_EQ(held->read_all().value_or(""), "one\ntwo\n");
    // A second create must fail as well, and without emptying the journal: the last check of this
    // test finds the first two lines intact.
    EXPECT_FALSE(platform::LockedFile::create(journal));
  }
  auto again = platform::LockedFile::try_open(journal);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->append_synced("three\n"));
  // Reopening keeps the old lines and appends after them.
  EXPECT_EQ(again->read_all().value_or(""), "one\ntwo\nthree\n");
}

TEST(WindowsCopy, CopiesCheckedAndNeverOverwrites) {
  test::TempDir dir;
  // 3 MiB of one letter and then "end", 3145731 bytes in all, so a copy that loses its last few
  // bytes does not compare equal.
  write_file(dir / "src.jpg", std::string(3 << 20, 'x') + "end");
  ASSERT_TRUE(platform::copy_checked(dir / "src.jpg", dir / "copy.jpg"));
  EXPECT_EQ(platform::same_bytes(dir / "src.jpg", dir / "copy.jpg"), true);
  write_file(dir / "taken.jpg", "keep");
  EXPECT_FALSE(platform::copy_checked(dir / "src.jpg", dir / "taken.jpg"));
  EXPECT_EQ(read_file(dir / "taken.jpg"), "keep");
  write_file(dir / "half.jpg", std::string(1 << 20, 'x'));
  // The first 1048576 bytes of the source are all "x", just like half.jpg; "keep" already differs
  // in its first byte.
  EXPECT_EQ(platform::is_prefix_of(dir / "half.jpg", dir / "src.jpg"), true);
  EXPECT_EQ(platform::is_prefix_of(dir / "taken.jpg", dir / "src.jpg"), false);

  // A copy that fails in its data or its flush leaves no part of itself
  // and the source as it was.
  const std::string source = read_file(dir / "src.jpg");
  for (auto call : {platform::fault::Call::Copy, platform::fault::Call::Fsync}) {
    platform::fault::Scope faults;
    // Makes the first such call fail as if the disk were full, once while copying data and once
    // while flushing.
    platform::fault::arm(call, 1, ERROR_DISK_FULL);
    auto copied = platform::copy_checked(dir / "src.jpg", dir / "failed.jpg");
    ASSERT_FALSE(copied);
    // The caller must get the error that stopped the copy, not one from the clean-up after it.
    EXPECT_EQ(copied.error(), platform::os_error_text(ERROR_DISK_FULL));
    EXPECT_FALSE(platform::entry_exists(dir / "failed.jpg")) << static_cast<int>(call);
    EXPECT_EQ(read_file(dir / "src.jpg"), source);
  }
}

TEST(WindowsStagedFile, ReplacesTheTargetOnlyOnCommit) {
  test::TempDir dir;
  write_file(dir / "config.json", "old");
  {
    auto staged = platform::StagedFile::create(dir / "config.json");
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->write("new"));
    // Written content stays out of the target until the commit.
    EXPECT_EQ(read_file(dir / "config.json"), "old");
  }
  // Dropped without a commit: the old content stays, no temporary is left.
  EXPECT_EQ(read_file(dir / "config.json"), "old");
  // The whole listing is compared, so a leftover under any temporary name would be noticed.
  EXPECT_EQ(names_in(dir.path()), std::set<std::wstring>{L"config.json"});
  auto staged = platform::StagedFile::create(dir / "config.json");
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->write("new"));
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(read_file(dir / "config.json"), "new");
  // Checked while `staged` is still alive: the commit itself must leave nothing beside the target.
  EXPECT_EQ(names_in(dir.path()), std::set<std::wstring>{L"config.json"});
}

}  // namespace
}  // namespace tidelark
