// list_directories and get_special_folders over real folder trees, through the CLI.

#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include "config/json_read.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using Json = json::Json;
using test::IsolatedHome;
using test::TempDir;

// Runs one command through the CLI and returns its parsed output. A non-zero exit is recorded as a
// failure without stopping the test; the caller then gets a null value, which equals neither an
// array nor a boolean, so its own comparison fails as well. Anything on stderr fails the test even
// when the exit code is 0.
Json cli_json(const std::string& command, const Json& args,
              const std::map<std::string, std::optional<std::string>>& env = {}) {
  auto r = test::run_cli(command, json::dump(args), env);
  EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
  EXPECT_EQ(r.err, "");
  return r.exit_code == 0 ? Json::parse(r.out) : Json();
}

Json list(const std::string& parent) { return cli_json("list_directories", {{"parentPath", parent}}); }

std::vector<std::string> names(const Json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["name"]);
  return out;
}

// Callers compare whole objects, so an extra or missing field in the command's answer fails just
// as a wrong value does.
Json dir_entry(const std::string& name, const std::string& path) {
  return Json{{"name", name}, {"path", path}, {"is_dir", true}};
}

TEST(ListDirectories, FoldersAndLinksToFoldersInByteOrder) {
  IsolatedHome home;
  TempDir tree;
  // Created out of order on purpose. In byte order "$" (0x24) comes before "." (0x2E), digits,
  // capitals and small letters, and the UTF-8 bytes of 桌面 come last. The name with quotes and
  // shell characters must survive the trip through JSON.
  for (auto name : {"b", "A", "a", "Zoo", "apple", "ab", "1st", "$Recycle.Bin", ".hidden", "x y &^|%'\"", "桌面"}) {
    fs::create_directory(tree / name);
  }
  // Plain files must be left out. "Aaa-file" would land between "A" and "Zoo" if it slipped in.
  test::write_file(tree / "file.jpg", "x");
  test::write_file(tree / "Aaa-file", "x");
  TempDir elsewhere;
  fs::create_directory(elsewhere / "target");
  fs::create_directory_symlink(elsewhere / "target", tree / "link-to-folder");
  // A relative target is resolved from the folder that holds the link, so this one leads to tree/A
  // whatever the working directory is.
  fs::create_directory_symlink("A", tree / "relative-link");
  fs::create_symlink(tree / "file.jpg", tree / "link-to-file");
  fs::create_directory(elsewhere / "gone");
  fs::create_directory_symlink(elsewhere / "gone", tree / "dangling");
  // Removing the target after linking leaves "dangling" pointing at nothing.
  fs::remove(elsewhere / "gone");
  // Each link names the other, so resolving either one fails. The listing must drop both and still
  // succeed.
  fs::create_symlink("loop-b", tree / "loop-a");
  fs::create_symlink("loop-a", tree / "loop-b");

  auto entries = list(tree.path().string());
  // Thirteen names: the eleven folders made above plus the two links that lead to folders.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"$Recycle.Bin", ".hidden", "1st", "A", "Zoo", "a", "ab", "apple",
                                                      "b", "link-to-folder", "relative-link", "x y &^|%'\"", "桌面"}));
  for (const auto& e : entries) {
    // A link is reported under its own path inside the tree, not under the path of its target.
    EXPECT_EQ(e, dir_entry(e["name"], tree.path().string() + "/" + e["name"].get<std::string>()));
  }
}

TEST(ListDirectories, EmptyForAnythingThatIsNotAReadableFolder) {
  IsolatedHome home;
  TempDir tree;
  test::write_file(tree / "only-file", "x");
  fs::create_directory(tree / "files-only");
  test::write_file(tree / "files-only/a.jpg", "x");
  fs::create_directory(tree / "has-sub");
  // Gives the NUL case below something to find: if the path were cut at the NUL, "sub" would be
  // listed.
  fs::create_directory(tree / "has-sub/sub");
  fs::create_symlink(tree / "missing", tree / "dangling");
  // These go through list(), which also expects exit code 0 and a silent stderr, so each of them
  // is an ordinary empty answer and not an error.
  const std::pair<const char*, std::string> cases[] = {
      {"a folder holding only files", (tree / "files-only").string()},
      {"a path that does not exist", (tree / "nothing-here").string()},
      {"a file", (tree / "only-file").string()},
      {"a dangling link", (tree / "dangling").string()},
      {"an empty path", ""},
      {"a relative name that does not exist here", "no-such-relative-folder"},
  };
  for (const auto& [what, path] : cases) EXPECT_EQ(list(path), Json::array()) << what;
  // A path cut by NUL would name another folder: refused, not listed.
  auto cut = test::run_cli("list_directories",
                           json::dump(Json{{"parentPath", (tree / "has-sub").string() + std::string(1, '\0') + "x"}}));
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.err.find("expected a path without NUL characters"), std::string::npos) << cut.err;
}

TEST(ListDirectories, UnreadableFolderGivesEmptyList) {
  IsolatedHome home;
  TempDir tree;
  // When the test runs as root, the CLI runs under another user id, which needs read and execute
  // here to enter the tree and start the copied binary.
  fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  for (auto folder : {"open", "locked"}) {
    fs::create_directory(tree / folder);
    // Both folders get a child, so an empty answer for "locked" cannot come from the folder being
    // empty.
    fs::create_directory(tree / folder / "inner");
  }
  // Without the read bit even the owner cannot list the folder, which covers a test run by an
  // ordinary user. The child has to be made before this point only by habit of order; write and
  // execute remain for the owner.
  fs::permissions(tree / "locked", fs::perms::owner_write | fs::perms::owner_exec);

  // root reads everything, so look through the eyes of an ordinary user,
  // with a copy of the CLI that user can reach wherever the build lives.
  std::vector<std::string> prefix;
  // Clearing the supplementary groups keeps root's groups from granting access through the group
  // bits.
  if (geteuid() == 0) prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::copy_file(TIDELARK_CLI_PATH, tree / "tidelark-cli");
  // Copies the prefix on each call so that arguments do not pile up between calls. With an empty
  // prefix the CLI is started directly.
  auto run = [&](const fs::path& folder) {
    auto argv = prefix;
    argv.insert(argv.end(), {(tree / "tidelark-cli").string(), "invoke", "list_directories",
                             json::dump(Json{{"parentPath", folder.string()}})});
    auto r = test::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? Json::parse(r.out) : Json();
  };
  // The control case: it shows that this user can reach and list folders in the tree, so the empty
  // result for "locked" comes from its permissions.
  EXPECT_EQ(run(tree / "open"), Json::array({dir_entry("inner", (tree / "open/inner").string())}));
  EXPECT_EQ(run(tree / "locked"), Json::array());
}

// list_directories answers an empty array both for an empty folder and for a missing one;
// folder_readable tells the two apart.
TEST(FolderReadable, OnlyFoldersThatCanBeListed) {
  IsolatedHome home;
  TempDir tree;
  test::write_file(tree / "file", "x");
  fs::create_directory(tree / "empty");
  fs::create_directory(tree / "target");
  fs::create_symlink(tree / "target", tree / "link");
  fs::create_symlink(tree / "missing", tree / "dangling");
  const std::pair<std::string, bool> cases[] = {
      {(tree / "empty").string(), true},
      {(tree / "link").string(), true},
      {"/", true},
      {(tree / "gone").string(), false},
      {(tree / "file").string(), false},
      {(tree / "dangling").string(), false},
      {"", false},
  };
  for (const auto& [path, readable] : cases) {
    EXPECT_EQ(cli_json("folder_readable", {{"folderPath", path}}), Json(readable)) << path;
  }
  // A folder the user may not list counts as unreadable: root lists everything,
  // so look as an ordinary user does.
  fs::create_directory(tree / "locked");
  fs::permissions(tree / "locked", fs::perms::owner_write | fs::perms::owner_exec);
  // Replaces the whole mode of the tree. The other user id matches neither owner nor group, so the
  // bits for others are what let it in.
  fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  std::vector<std::string> argv;
  if (geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::copy_file(TIDELARK_CLI_PATH, tree / "tidelark-cli");
  argv.insert(argv.end(), {(tree / "tidelark-cli").string(), "invoke", "folder_readable",
                           json::dump(Json{{"folderPath", (tree / "locked").string()}})});
  auto r = test::run_process(argv);
  // The CLI copy lives inside the tree, so a clean exit also shows that the user could enter it.
  // Stopping here avoids parsing output that may not be there.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out), Json(false));
}

// The parent "/" already ends in a separator, so plain joining would give "//tmp" instead of
// "/tmp".
TEST(ListDirectories, RootGetsNoDoubledSeparator) {
  IsolatedHome home;
  auto entries = list("/");
  // With no entries the loop below would check nothing and pass.
  ASSERT_FALSE(entries.empty());
  for (const auto& e : entries) EXPECT_EQ(e["path"], "/" + e["name"].get<std::string>());
  auto found = names(entries);
  EXPECT_NE(std::ranges::find(found, "tmp"), found.end());
  // std::string compares its characters as unsigned bytes, so this checks the same byte order as
  // the tests above.
  EXPECT_TRUE(std::ranges::is_sorted(found));

  TempDir tree;
  fs::create_directory(tree / "sub");
  // A trailing slash on the request must not show up doubled in the returned path.
  EXPECT_EQ(list(tree.path().string() + "/"), Json::array({dir_entry("sub", tree.path().string() + "/sub")}));
}

TEST(ListDirectories, NamesThatAreNotUtf8ShowReplacementCharacters) {
  IsolatedHome home;
  TempDir tree;
  // The first literal is split because a hex escape takes in all following hex digits, and "bad"
  // consists of them. "caf\xC3" ends in the middle of a character, "Caf\xC3\xA9" is valid, and ED
  // A0 80 encodes a surrogate, which UTF-8 does not allow.
  for (auto name : {"\xFF\xFE"
                    "bad",
                    "caf\xC3", "Caf\xC3\xA9", "zz", "\xED\xA0\x80"})
    fs::create_directory(tree / name);
  // Sorting has to follow the replacement. By raw bytes ED A0 80 comes before FF FE, but once
  // replaced, two U+FFFD followed by "b" (0x62) sort before three U+FFFD, whose third begins with
  // 0xEF.
  auto entries = list(tree.path().string());
  // U+FFFD is EF BF BD, so those names sort after every ASCII name.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"Caf\xC3\xA9", "caf\xEF\xBF\xBD", "zz",
                                                      "\xEF\xBF\xBD\xEF\xBF\xBD"
                                                      "bad",
                                                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));
  for (const auto& e : entries) EXPECT_EQ(e["path"], tree.path().string() + "/" + e["name"].get<std::string>());
}

TEST(ListDirectories, MissingArgumentIsTheOnlyError) {
  IsolatedHome home;
  auto r = test::run_cli("list_directories", "{}");
  EXPECT_EQ(r.exit_code, 1);
  // The error arrives on stderr as a JSON string, so it is parsed before the exact text is
  // compared.
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `parentPath` for command `list_directories`: command list_directories missing required key "
            "parentPath");
}

// get_special_folders reads user-dirs.dirs, so each case is a fresh process.
TEST(SpecialFolders, DesktopThenPicturesWhenTheyExist) {
  struct Case {
    const char* what;
    std::string user_dirs;                                      // written to user-dirs.dirs when not empty
    std::vector<std::string> make;                              // folders created under HOME
    std::vector<std::pair<std::string, std::string>> expected;  // name, path below HOME ("" = HOME itself)
  };
  // The labels 桌面 and 图片 are fixed whatever the folders are called, and the desktop comes first
  // even where the file names pictures first. A configured desktop wins over an existing
  // ~/Desktop, and one that points at HOME itself is left out although that folder exists.
  const Case cases[] = {
      {"nothing configured, no ~/Desktop", "", {}, {}},
      {"nothing configured, ~/Desktop exists", "", {"Desktop"}, {{"桌面", "Desktop"}}},
      {"both configured and present",
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       {"Bilder", "Schreibtisch", "Desktop"},
       {{"桌面", "Schreibtisch"}, {"图片", "Bilder"}}},
      {"configured but missing", "XDG_DESKTOP_DIR=\"$HOME/Gone\"\nXDG_PICTURES_DIR=\"$HOME/Also gone\"\n", {}, {}},
      {"a desktop switched off by pointing at home",
       "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_PICTURES_DIR=\"$HOME/Fotos 写真 & more\"\n",
       {"Fotos 写真 & more"},
       {{"图片", "Fotos 写真 & more"}}},
      {"pictures only", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", {"Pictures"}, {{"图片", "Pictures"}}},
  };
  for (const auto& c : cases) {
    // A new home for each case keeps folders and settings of one case out of the next.
    IsolatedHome home;
    for (const auto& folder : c.make) fs::create_directories(home.home() / folder);
    if (!c.user_dirs.empty()) test::write_file(home.home() / ".config/user-dirs.dirs", c.user_dirs);
    Json expected = Json::array();
    for (const auto& [name, below] : c.expected) {
      // Built from the isolated home, so $HOME in the settings must expand to that folder.
      expected.push_back(Json{{"name", name}, {"path", (home.home() / below).string()}});
    }
    EXPECT_EQ(cli_json("get_special_folders", Json::object()), expected) << c.what;
  }
}

TEST(SpecialFolders, AbsoluteLinkAndFileTargets) {
  IsolatedHome home;
  TempDir outside;
  fs::create_directory(outside / "real pictures");
  fs::create_directory_symlink(outside / "real pictures", outside / "linked");
  test::write_file(outside / "not-a-folder", "x");
  // Absolute paths outside HOME are accepted. The desktop entry names a file and is dropped; the
  // pictures entry is a link to a folder and keeps the link's own path.
  test::write_file(home.home() / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + (outside / "not-a-folder").string() +
                                                               "\"\nXDG_PICTURES_DIR=\"" +
                                                               (outside / "linked").string() + "\"\n");
  EXPECT_EQ(cli_json("get_special_folders", Json::object()),
            Json::array({Json{{"name", "图片"}, {"path", (outside / "linked").string()}}}));
}

}  // namespace
}  // namespace tidelark
