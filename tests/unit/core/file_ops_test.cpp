// The no-replace rename and folder creation of the platform layer, on real
// folders, with failures made on purpose where the system would not fail.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core_helpers.hpp"
#include "platform/fault_injection.hpp"
#include "platform/file_ops.hpp"

namespace tidelark::platform {
namespace {

using test::read_file;
using test::snapshot;
using test::TempDir;
using test::write_file;

TEST(RenameNoReplace, RefusesAnyExistingTarget) {
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  write_file(dir / "b.jpg", "B");
  std::filesystem::create_directory(dir / "folder");
  // The link points to nothing, so a check that follows links would call this name free. The name
  // is still taken and must be refused.
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  for (auto target : {"b.jpg", "folder", "dangling"}) {
    auto result = rename_no_replace(dir / "a.jpg", dir / target);
    ASSERT_FALSE(result) << target;
    EXPECT_EQ(result.error(), "File exists (os error 17)");
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"a.jpg", "A"}, {"b.jpg", "B"}}));
  // The snapshot above lists neither the folder nor the link, so the link needs a check of its
  // own.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
}

TEST(RenameNoReplace, MovesToAFreeNameAndReportsAMissingSource) {
  TempDir dir;
  write_file(dir / "IMG.JPG", "A");
  ASSERT_TRUE(rename_no_replace(dir / "IMG.JPG", dir / "img.jpg"));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"img.jpg", "A"}}));
  // The first rename took IMG.JPG away, so the source is now missing while the target name is
  // free.
  auto result = rename_no_replace(dir / "IMG.JPG", dir / "other.jpg");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(RenameNoReplace, SameFileUnderTheSamePathIsANoOp) {
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  // The target exists here too, but it is the source itself, so the call succeeds where any other
  // existing target is refused.
  EXPECT_TRUE(rename_no_replace(dir / "a.jpg", dir / "a.jpg"));
  EXPECT_EQ(read_file(dir / "a.jpg"), "A");
}

TEST(RenameNoReplace, TwoHardLinksAreTwoNamesNotOne) {
  // Same inode, two entries: the rename must not quietly drop either name.
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  ASSERT_EQ(::link((dir / "a.jpg").c_str(), (dir / "b.jpg").c_str()), 0);
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(::link((dir / "a.jpg").c_str(), (dir / "sub/c.jpg").c_str()), 0);
  // POSIX rename does nothing and reports success when both names are links to one inode.
  // Comparing inodes alone would also take b.jpg for a.jpg itself, so a second name must be
  // refused, in the same folder and in another.
  for (auto target : {"b.jpg", "sub/c.jpg"}) {
    auto result = rename_no_replace(dir / "a.jpg", dir / target);
    ASSERT_FALSE(result) << target;
    EXPECT_EQ(result.error(), "File exists (os error 17)");
  }
  EXPECT_EQ(snapshot(dir.path()).size(), 3U);
}

TEST(RenameNoReplace, FileSystemWithoutTheFlagUsesLinkAndUnlink) {
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  write_file(dir / "b.jpg", "B");
  fault::Scope faults;
  // Every rename from the first one on fails with EINVAL, as on a file system that does not know
  // the flag, so both calls below must take the link and unlink path.
  fault::arm(fault::Call::Rename, 1, EINVAL, /*and_after=*/true);
  ASSERT_TRUE(rename_no_replace(dir / "a.jpg", dir / "c.jpg"));
  // link fails with EEXIST when the new name is taken, so the fallback keeps the no-replace rule
  // and gives the same error text as the direct rename.
  auto refused = rename_no_replace(dir / "b.jpg", dir / "c.jpg");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists (os error 17)");
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"b.jpg", "B"}, {"c.jpg", "A"}}));
}

TEST(RenameNoReplace, FallbackFailuresLeaveTheFileUnderItsOldName) {
  struct Case {
    fault::Call call;
    int error_number;
    std::string text;
  };
  const Case cases[] = {
      // No hard links either (exFAT, FAT): the reservation that follows fails too.
      {fault::Call::Link, EPERM, "Input/output error (os error 5)"},
      // The new name is dropped again: it was only a second name of the same file.
      {fault::Call::Unlink, EIO, "Input/output error (os error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_file(dir / "a.jpg", "A");
    fault::Scope faults;
    fault::arm(fault::Call::Rename, 1, ENOSYS, true);
    fault::arm(c.call, 1, c.error_number);
    fault::arm(fault::Call::Reserve, 1, EIO);
    auto result = rename_no_replace(dir / "a.jpg", dir / "b.jpg");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"a.jpg", "A"}}));
  }
}

// Neither the flag nor hard links (exFAT, FAT, many FUSE and network file
// systems): the name is reserved by an exclusive create, told first, and
// the source renamed over it. A taken name is still refused.
TEST(RenameNoReplace, WithoutFlagOrLinksTheNameIsReservedFirst) {
  TempDir dir;
  write_file(dir / "a.jpg", "A");
  write_file(dir / "b.jpg", "B");
  std::filesystem::create_directory(dir / "d");
  fault::Scope faults;
  fault::arm(fault::Call::Rename, 1, EINVAL, true);
  fault::arm(fault::Call::Link, 1, EPERM, true);
  std::vector<std::string> told;
  auto notice = [&](const std::filesystem::path& p) -> FileResult {
    told.push_back(p.filename().string());
    return {};
  };
  ASSERT_TRUE(rename_no_replace(dir / "a.jpg", dir / "c.jpg", notice));
  auto refused = rename_no_replace(dir / "b.jpg", dir / "c.jpg", notice);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists (os error 17)");
  // A folder takes an empty folder as its reservation.
  write_file(dir / "d/inside.jpg", "I");
  ASSERT_TRUE(rename_no_replace(dir / "d", dir / "e", notice));
  EXPECT_EQ(snapshot(dir.path()),
            (std::map<std::string, std::string>{{"b.jpg", "B"}, {"c.jpg", "A"}, {"e/inside.jpg", "I"}}));
  EXPECT_EQ(told, (std::vector<std::string>{"c.jpg", "c.jpg", "e"}));
  // A notice that cannot be written stops the rename before anything is made.
  auto unheard = rename_no_replace(dir / "b.jpg", dir / "f.jpg",
                                   [](const std::filesystem::path&) -> FileResult { return std::unexpected("full"); });
  ASSERT_FALSE(unheard);
  EXPECT_FALSE(std::filesystem::exists(dir / "f.jpg"));
}

TEST(MakeDirectories, MakesParentsAndAcceptsWhatExists) {
  TempDir dir;
  ASSERT_TRUE(make_directories(dir / "a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(make_directories(dir / "a/b"));
  // A trailing slash must not be taken for one more, nameless folder. The empty path on the next
  // line counts as already there.
  EXPECT_TRUE(make_directories(dir / "a/b/c/"));
  EXPECT_TRUE(make_directories(""));
  std::filesystem::create_directory_symlink(dir / "a", dir / "link");
  // A link to a folder is accepted as a parent, so the path resolves to the existing a/b.
  EXPECT_TRUE(make_directories(dir / "link/b"));
}

TEST(MakeDirectories, AFileInTheWayOrAFailureIsReported) {
  TempDir dir;
  write_file(dir / "file", "x");
  auto result = make_directories(dir / "file");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File exists (os error 17)");
  // The error depends on where the file stands: as the last part of the path it gives "File
  // exists", as a parent "Not a directory".
  result = make_directories(dir / "file/sub");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_file(dir / "file"), "x");

  fault::Scope faults;
  // The first mkdir succeeds and the second fails, so this covers an error that comes after part
  // of the work is done.
  fault::arm(fault::Call::Mkdir, 2, ENOSPC);
  result = make_directories(dir / "x/y");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No space left on device (os error 28)");
}

TEST(PathKind, TellsWhatAPathLeadsTo) {
  TempDir dir;
  namespace fs = std::filesystem;
  write_file(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "folder", dir / "to-folder");
  fs::create_symlink(dir / "file", dir / "to-file");
  fs::create_symlink(dir / "gone", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<fs::path, PathKind>> cases = {
      {dir / "folder", PathKind::Folder},    {dir / "to-folder", PathKind::Folder},
      {dir / "file", PathKind::File},        {dir / "to-file", PathKind::File},
      {dir / "fifo", PathKind::Other},       {"/dev/null", PathKind::Other},
      {dir / "missing", PathKind::Nothing},  {dir / "dangling", PathKind::Nothing},
      {dir / "file/sub", PathKind::Nothing}, {"", PathKind::Nothing}};
  for (const auto& [path, kind] : cases) EXPECT_EQ(path_kind(path), kind) << path;

  // A link loop is neither there nor missing: the system's words say why.
  fs::create_symlink(dir / "loop", dir / "loop");
  EXPECT_EQ(path_kind(dir / "loop"), std::unexpected(std::string("Too many levels of symbolic links (os error 40)")));
}

}  // namespace
}  // namespace tidelark::platform
