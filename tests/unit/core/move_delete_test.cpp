// move_files on real folders, and delete_files through the real GIO trash
// of a temporary home.

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "core/file_mover.hpp"
#include "core_helpers.hpp"
#include "platform/fault_injection.hpp"

namespace tidelark::core {
namespace {

using Files = std::map<std::string, std::string>;
using test::snapshot;
using test::TempDir;
using test::write_file;

TEST(MoveFiles, TakenNamesGetTheNextFreeNumber) {
  TempDir dir;
  write_file(dir / "src1/photo.jpg", "1");
  write_file(dir / "src2/photo.jpg", "2");
  write_file(dir / "src1/notes", "n");
  write_file(dir / "dest/photo.jpg", "old");
  write_file(dir / "dest/photo_1.jpg", "old1");
  write_file(dir / "dest/notes", "oldn");
  // A folder and a dangling link take up a name just as a file does, so notes skips _1 and _2 and
  // becomes notes_3.
  std::filesystem::create_directory(dir / "dest/notes_1");
  std::filesystem::create_symlink("nowhere", dir / "dest/notes_2");
  auto moved =
      move_files({(dir / "src1/photo.jpg").string(), (dir / "src2/photo.jpg").string(), (dir / "src1/notes").string()},
                 (dir / "dest").string());
  ASSERT_TRUE(moved) << moved.error();
  // Results come in the order of the input. photo.jpg and photo_1.jpg are taken, so the first
  // photo becomes photo_2.jpg; that name is then in use, and the second becomes photo_3.jpg. The
  // number goes before the extension, or at the end if there is none.
  EXPECT_EQ(*moved, (std::vector<std::string>{(dir / "dest/photo_2.jpg").string(), (dir / "dest/photo_3.jpg").string(),
                                              (dir / "dest/notes_3").string()}));
  EXPECT_EQ(snapshot(dir / "dest"), (Files{{"photo.jpg", "old"},
                                           {"photo_1.jpg", "old1"},
                                           {"photo_2.jpg", "1"},
                                           {"photo_3.jpg", "2"},
                                           {"notes", "oldn"},
                                           {"notes_3", "n"}}));
}

TEST(MoveFiles, SameNameFromTwoFoldersIntoANewFolderTree) {
  TempDir dir;
  write_file(dir / "a/photo.jpg", "a");
  write_file(dir / "b/photo.jpg", "b");
  auto moved = move_files({(dir / "a/photo.jpg").string(), (dir / "b/photo.jpg").string()}, (dir / "x/y/z").string());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved,
            (std::vector<std::string>{(dir / "x/y/z/photo.jpg").string(), (dir / "x/y/z/photo_1.jpg").string()}));
  // The target had no files before, so the clash is between the two sources: the first keeps its
  // name and the second gets _1. Nothing is left under a or b.
  EXPECT_EQ(snapshot(dir.path()), (Files{{"x/y/z/photo.jpg", "a"}, {"x/y/z/photo_1.jpg", "b"}}));

  // An empty list is a success with an empty result, and the target folder is still made.
  moved = move_files({}, (dir / "empty/made").string());
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "empty/made"));
}

TEST(MoveFiles, ABadPathStopsTheBatchBeforeItStarts) {
  struct Case {
    std::string bad_path;
    std::string error;
  };
  // The first three have no file name as their last part, and the message repeats the path as
  // given. For a missing source it shows only the file name.
  const Case cases[] = {
      {"", "移动检查失败: : 不是一个文件的路径"},
      {"/", "移动检查失败: /: 不是一个文件的路径"},
      {"/tmp/..", "移动检查失败: /tmp/..: 不是一个文件的路径"},
      {"missing.jpg", "移动检查失败: missing.jpg: 源文件不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad_path);
    TempDir dir;
    write_file(dir / "a.jpg", "a");
    write_file(dir / "b.jpg", "b");
    std::string bad = c.bad_path == "missing.jpg" ? (dir / "missing.jpg").string() : c.bad_path;
    // The bad path stands between two good ones. If each file were checked just before its own
    // move, a.jpg would already be gone from its place.
    auto moved = move_files({(dir / "a.jpg").string(), bad, (dir / "b.jpg").string()}, (dir / "dest").string());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), c.error);
    // Checked before anything moves.
    EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "a"}, {"b.jpg", "b"}}));
  }
}

TEST(MoveFiles, AFolderThatCannotBeMadeMovesNothing) {
  TempDir dir;
  write_file(dir / "a.jpg", "a");
  write_file(dir / "file", "f");
  auto moved = move_files({(dir / "a.jpg").string()}, (dir / "file/sub").string());
  ASSERT_FALSE(moved);
  // The check goes up the target path and names the file that blocks it, here dir/file and not the
  // requested file/sub. The prefix shows that the batch ended before any move.
  EXPECT_EQ(moved.error(), "移动检查失败: a.jpg: 目标文件夹的位置被文件占用: " + (dir / "file").string());
  platform::fault::Scope faults;
  platform::fault::arm(platform::fault::Call::Mkdir, 1, EDQUOT);
  moved = move_files({(dir / "a.jpg").string()}, (dir / "new").string());
  ASSERT_FALSE(moved);
  // Here the check passes and making the folder fails, so the message has the other form: the
  // number of files done, then the name of what failed, which is the target folder.
  EXPECT_EQ(moved.error(), "已完成 0 个，失败于 new: Disk quota exceeded (os error 122)");
  EXPECT_EQ(snapshot(dir.path()), (Files{{"a.jpg", "a"}, {"file", "f"}}));
}

TEST(MoveFiles, AFileAlreadyInTheFolderStaysAsItIs) {
  TempDir dir;
  write_file(dir / "dest/photo.jpg", "p");
  write_file(dir / "other/photo.jpg", "o");
  // The folder spelled another way is still the same folder.
  auto moved = move_files({(dir / "dest/photo.jpg").string(), (dir / "other/photo.jpg").string()},
                          (dir / "other/../dest/").string());
  ASSERT_TRUE(moved) << moved.error();
  // Comparing the folders as text would miss that they are the same. The file would then find its
  // own name taken and be renamed to photo_1.jpg.
  EXPECT_EQ((*moved)[0], (dir / "dest/photo.jpg").string());
  EXPECT_EQ(snapshot(dir.path()), (Files{{"dest/photo.jpg", "p"}, {"dest/photo_1.jpg", "o"}}));
}

TEST(MoveFilesCommand, ThroughTheCli) {
  test::IsolatedHome home;
  TempDir dir;
  write_file(dir / "photo.jpg", "p");
  auto r = test::run_cli(
      "move_files", Json{{"paths", {(dir / "photo.jpg").string()}}, {"targetFolder", (dir / "out").string()}}.dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // On success the command prints the new paths as a JSON array on stdout. On failure it exits
  // with 1 and writes the message as a JSON string to stderr.
  EXPECT_EQ(Json::parse(r.out), Json::array({(dir / "out/photo.jpg").string()}));
  const std::pair<Json, std::string> bad[] = {
      {Json{{"paths", Json::array()}},
       "invalid args `targetFolder` for command `move_files`: command move_files missing "
       "required key targetFolder"},
      {Json{{"paths", {1}}, {"targetFolder", "/x"}},
       "invalid args `paths` for command `move_files`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [args, error] : bad) {
    r = test::run_cli("move_files", args.dump());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Json::parse(r.err), error);
  }
  // The second call does give a target folder, so this shows that arguments are rejected before a
  // folder is made.
  EXPECT_FALSE(std::filesystem::exists("/x"));
}

// Reads the value of a key of a .trashinfo file, with %XX decoded.
std::string trash_info_value(const std::string& info, const std::string& key) {
  // The leading newline ties the key to the start of a line, so it cannot match inside another key
  // or value. A key on the very first line is not found, but that line holds the section header.
  auto at = info.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  // Skips the newline, the key and the '='. For "Path" that is 1 + 4 + 1 = 6, which is the key's
  // size plus 2.
  auto start = at + key.size() + 2;
  // If no newline follows, find returns npos and the length becomes huge; substr then cuts it to
  // the end of the text.
  std::string raw = info.substr(start, info.find('\n', start) - start);
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Decodes only when two characters follow the '%'. In "a%20b" the '%' is at 1, "20" becomes a
    // space, i moves to 3, and the loop goes on with 'b' at 4.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(raw[i]);
    }
  }
  return out;
}

TEST(DeleteFiles, GoesToTheTrashAndCanBeRestored) {
  // The files live in the temporary home, on the same file system as its
  // trash, so GIO uses $XDG_DATA_HOME/Trash.
  test::IsolatedHome home;
  auto photos = home.home() / "Photos";
  write_file(photos / "a b.jpg", "A");
  write_file(photos / "c.jpg", "C");
  // gone.jpg was never made. A missing file is skipped without an error and not counted, so the
  // files after it are still trashed and the output is 2.
  auto r = test::run_cli(
      "delete_files",
      Json{{"paths", {(photos / "a b.jpg").string(), (photos / "gone.jpg").string(), (photos / "c.jpg").string()}}}
          .dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "2\n");
  EXPECT_TRUE(snapshot(photos).empty());

  auto trash = home.home() / ".local/share/Trash";
  for (auto [name, content] : {std::pair("a b.jpg", "A"), std::pair("c.jpg", "C")}) {
    SCOPED_TRACE(name);
    std::string info = test::read_file(trash / "info" / (std::string(name) + ".trashinfo"));
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    std::string original = trash_info_value(info, "Path");
    // The info file holds the full original path, so the file can be put back without knowing
    // where it came from.
    EXPECT_EQ(original, (photos / name).string());
    // Restoring is putting the trashed file back where its info says.
    std::filesystem::rename(trash / "files" / name, original);
    EXPECT_EQ(test::read_file(photos / name), content);
  }
  // Checks the stored text before decoding: the space is written as %20 while the slashes stay
  // plain. The restore above moved only the file, so its info is still there to read.
  EXPECT_NE(test::read_file(trash / "info/a b.jpg.trashinfo").find("Path=" + photos.string() + "/a%20b.jpg\n"),
            std::string::npos);

  r = test::run_cli("delete_files", R"({"paths": []})");
  EXPECT_EQ(r.out, "0\n");
}

TEST(DeleteFiles, AFileThatCannotBeTrashedStaysAndStopsTheBatch) {
  test::IsolatedHome home;
  auto photos = home.home() / "Photos";
  write_file(photos / "a.jpg", "A");
  write_file(photos / "b.jpg", "B");
  // No trash folder can be made under a data folder that is a file.
  write_file(home.home() / "data-is-a-file", "");
  auto r =
      test::run_cli("delete_files", Json{{"paths", {(photos / "a.jpg").string(), (photos / "b.jpg").string()}}}.dump(),
                    {{"XDG_DATA_HOME", (home.home() / "data-is-a-file").string()}});
  EXPECT_EQ(r.exit_code, 1);
  // The count is 0 and the name is that of the first path, followed by GIO's own message.
  EXPECT_EQ(Json::parse(r.err), "已完成 0 个，失败于 a.jpg: Unable to create trash directory " +
                                    (home.home() / "data-is-a-file/Trash").string() + ": Not a directory");
  // Both files keep their content, so a failure to trash does not fall back to deleting for good.
  EXPECT_EQ(snapshot(photos), (Files{{"a.jpg", "A"}, {"b.jpg", "B"}}));
}

}  // namespace
}  // namespace tidelark::core
