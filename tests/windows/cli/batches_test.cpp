// tidelark-cli.exe under Wine, started as a user would: recycled files
// coming back on undo, paths past MAX_PATH, and names outside ASCII through
// every batch kind and back.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/path_text.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

test::ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), TIDELARK_CLI_PATH);
  return test::run_process(args, {{"NO_COLOR", "1"}});
}

std::string text(const fs::path& path) { return platform::narrow_name(path); }

// A name as UTF-8 text: the library's own conversion would read the code page.
fs::path name(const char* utf8) { return platform::path_from_text(utf8); }

// Every file below `dir`, by its path from there, with its content.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out[text(fs::relative(entry.path(), dir))] = test::read_file(entry.path());
  }
  return out;
}

// Every file directly in `folder` with its content, listed in the long form
// of its path: the C runtime's own listing finds nothing past MAX_PATH.
std::map<std::string, std::string> deep_files(const fs::path& folder) {
  std::map<std::string, std::string> out;
  const std::wstring at = L"\\\\?\\" + fs::path(folder).make_preferred().native() + L"\\";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((at + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return out;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      out[text(found.cFileName)] = test::read_file(at + found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return out;
}

// A folder below `dir` deeper than MAX_PATH; empty when Wine cannot make one.
fs::path deep_folder(const fs::path& dir) {
  fs::path folder = dir;
  while (folder.native().size() <= MAX_PATH + 20) folder /= std::wstring(40, L'd');
  std::error_code error;
  fs::create_directories(folder, error);
  return error ? fs::path() : folder;
}

// Takes away what deep_folder() made below `dir`, files first: the
// temporary folder's own clean-up cannot list that deep.
void remove_deep(const fs::path& folder, const fs::path& dir) {
  for (const auto& [file, content] : deep_files(folder)) {
    DeleteFileW((L"\\\\?\\" + (folder / name(file.c_str())).native()).c_str());
  }
  for (fs::path at = folder; at != dir; at = at.parent_path()) RemoveDirectoryW((L"\\\\?\\" + at.native()).c_str());
}

// The bytes of one of the real camera photos among the fixtures.
std::string sample_photo(const char* name) {
  return test::read_file(platform::path_from_text(TIDELARK_FIXTURES_DIR) / "real" / "metadata-extractor-images" /
                         "jpg" / name);
}

// A file whose modification time is `minutes_ago` before now.
void make_file(const fs::path& path, const std::string& content, int minutes_ago) {
  test::write_file(path, content);
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
}

// The recycle bin Wine gives this suite: the host trash ctest names.
fs::path recycle_bin_files() {
  const char* trash = std::getenv("TIDELARK_TEST_TRASH");
  return trash != nullptr ? platform::path_from_text(trash) / "files" : fs::path();
}

// The recycled file holding `content`; empty when there is none.
fs::path recycled(const std::string& content) {
  std::error_code error;
  for (fs::directory_iterator it(recycle_bin_files(), error), last; !error && it != last; it.increment(error)) {
    if (test::read_file(it->path()) == content) return it->path();
  }
  return {};
}

bool recycle_bin_holds(const std::string& content) { return !recycled(content).empty(); }

TEST(WindowsCliBatches, RecycledFilesComeBackToTheirOwnPlaceAndNeverOverAnother) {
  if (recycle_bin_files().empty()) GTEST_SKIP() << "TIDELARK_TEST_TRASH does not name Wine's recycle bin";
  test::IsolatedHome home;
  test::TempDir dir;
  const fs::path folder = dir / name("三月");
  // Contents of their own, so the recycle bin of earlier runs cannot answer.
  const std::string stamp = std::to_string(GetTickCount64()) + "-" + std::to_string(GetCurrentProcessId());
  const std::map<std::string, std::string> files = {
      {"照片 ü.jpg", "first " + stamp}, {"b.jpg", "second " + stamp}, {"c.jpg", "third " + stamp}};
  for (const auto& [name, content] : files) test::write_file(folder / platform::path_from_text(name), content);

  const Json paths = {text(folder / name("照片 ü.jpg")), text(folder / name("b.jpg")), text(folder / name("c.jpg"))};
  auto trashed = cli({"invoke", "delete_files", Json{{"paths", paths}}.dump()});
  if (trashed.exit_code != 0 && trashed.err.find("recycle") != std::string::npos) {
    GTEST_SKIP() << "Wine cannot recycle here: " << trashed.err;
  }
  ASSERT_EQ(trashed.exit_code, 0) << trashed.err;
  EXPECT_EQ(Json::parse(trashed.out), 3);
  EXPECT_TRUE(tree(folder).empty()) << "a trashed file is still in its folder";
  for (const auto& [name, content] : files) EXPECT_TRUE(recycle_bin_holds(content)) << name << " was not recycled";

  // Meanwhile another file took the name of one.
  test::write_file(folder / name("c.jpg"), "newcomer");
  auto undone = cli({"undo", "--json"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  const Json answer = Json::parse(undone.out);
  EXPECT_EQ(answer.at("undone"), 2) << undone.out;
  ASSERT_EQ(answer.at("skipped").size(), 1U) << undone.out;
  EXPECT_EQ(answer.at("skipped")[0].at("reason"), "目标 c.jpg 已存在") << undone.out;

  const auto back = tree(folder);
  EXPECT_EQ(back, (std::map<std::string, std::string>{
                      {"照片 ü.jpg", files.at("照片 ü.jpg")}, {"b.jpg", files.at("b.jpg")}, {"c.jpg", "newcomer"}}));
  // The one that could not come back is still recycled, not deleted.
  EXPECT_TRUE(recycle_bin_holds(files.at("c.jpg")));
  EXPECT_FALSE(recycle_bin_holds(files.at("b.jpg")));

  // Those brought back took their info files along: only the one still
  // recycled keeps its own.
  const std::string mine = text(dir.path().filename());
  std::size_t infos = 0;
  for (const auto& info : fs::directory_iterator(recycle_bin_files().parent_path() / L"info")) {
    if (test::read_file(info.path()).find(mine) == std::string::npos) continue;
    ++infos;
    EXPECT_TRUE(fs::exists(recycle_bin_files() / info.path().stem())) << text(info.path()) << " was left behind";
  }
  EXPECT_EQ(infos, 1U);

  // Undone once is undone: a second undo of that batch finds nothing to take.
  auto again = cli({"undo", "--json"});
  EXPECT_EQ(tree(folder), back) << again.out << again.err;
  // What this test left in the recycle bin goes.
  const fs::path left = recycled(files.at("c.jpg"));
  fs::remove(recycle_bin_files().parent_path() / L"info" / (left.filename().native() + L".trashinfo"));
  fs::remove(left);
}

TEST(WindowsCliBatches, NamesOutsideAsciiGoThroughEveryBatchAndComeBackExactly) {
  test::IsolatedHome home;
  test::TempDir dir;
  const fs::path folder = dir / name("三月");
  make_file(folder / name("照片 ü.jpg"), "photo", 600);
  make_file(folder / name("2024-01-02 030405 ü.jpg"), "dated", 0);
  const auto before = tree(folder);

  // A rename by file time, journaled, then taken back.
  auto renamed = cli({"rename", "--apply", "--by", "time", text(folder)});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.out << renamed.err;
  auto after = tree(folder);
  EXPECT_FALSE(after.contains("照片 ü.jpg")) << renamed.out;
  EXPECT_EQ(after.size(), 2U);
  auto undone = cli({"undo"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  EXPECT_EQ(tree(folder), before) << undone.out;

  // Into dated folders, back up again, then moved to another folder.
  auto archived = cli({"archive", text(folder), "--by", "year", "--apply"});
  ASSERT_EQ(archived.exit_code, 0) << archived.out << archived.err;
  for (const auto& [path, content] : tree(folder)) {
    const fs::path at = name(path.c_str());
    EXPECT_EQ(at.parent_path().native().size(), 4U) << path << " is not in a year's folder";
    EXPECT_EQ(before.at(text(at.filename())), content) << path;
  }
  auto merged = cli({"archive", text(folder), "--by", "merge", "--apply"});
  ASSERT_EQ(merged.exit_code, 0) << merged.out << merged.err;
  EXPECT_EQ(tree(folder), before) << merged.out;
  auto moved =
      cli({"invoke", "move_files",
           Json{{"paths", {text(folder / name("照片 ü.jpg"))}}, {"targetFolder", text(dir / name("目标 é"))}}.dump()});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(Json::parse(moved.out), Json::array({text(dir / name("目标 é") / name("照片 ü.jpg"))}));
  EXPECT_EQ(tree(dir / name("目标 é")), (std::map<std::string, std::string>{{"照片 ü.jpg", "photo"}}));

  // The journal names them as they are: the move goes back too.
  auto listed = cli({"batches", "--json"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(Json::parse(listed.out).at(0).at("folder"), text(folder)) << listed.out;
  ASSERT_EQ(cli({"undo"}).exit_code, 0);
  EXPECT_EQ(tree(folder).count("照片 ü.jpg"), 1U);
}

// The CLI carries the manifest that lets Windows hand it paths past
// MAX_PATH; the platform layer speaks \\?\ to the system on its own.
TEST(WindowsCliBatches, PathsPastMaxPathWork) {
  const std::wstring program = platform::path_from_text(TIDELARK_CLI_PATH).native();
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "tidelark-cli.exe has no manifest";
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                             SizeofResource(image, found));
  FreeLibrary(image);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
            std::string::npos)
      << manifest;

  test::IsolatedHome home;
  test::TempDir dir;
  const fs::path folder = deep_folder(dir.path());
  if (folder.empty()) GTEST_SKIP() << "Wine cannot make a folder past MAX_PATH";
  make_file(folder / name("IMG_1.jpg"), "long", 60);
  // A move out of that folder and its undo: the file names a path past the
  // limit on both ways.
  const std::string file = text(folder / name("IMG_1.jpg"));
  auto moved = cli({"invoke", "move_files", Json{{"paths", {file}}, {"targetFolder", text(dir / "out")}}.dump()});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(test::read_file(dir / "out" / "IMG_1.jpg"), "long");
  EXPECT_FALSE(fs::exists(folder / name("IMG_1.jpg")));
  auto undone = cli({"undo"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  EXPECT_EQ(test::read_file(folder / name("IMG_1.jpg")), "long");
  EXPECT_FALSE(fs::exists(dir / "out" / "IMG_1.jpg"));
  remove_deep(folder, dir.path());
}

// A test in a folder deeper than MAX_PATH below a temporary one; skipped
// where Wine cannot make one. The folder goes after the test, failed or
// not: the temporary folder's own clean-up cannot list that deep.
class WindowsCliPastMaxPath : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = deep_folder(dir.path());
    if (folder.empty()) GTEST_SKIP() << "Wine cannot make a folder past MAX_PATH";
  }
  void TearDown() override {
    if (!folder.empty()) remove_deep(folder, dir.path());
  }

  test::IsolatedHome home;
  test::TempDir dir;
  fs::path folder;
};

// A folder that deep is listed, its files read, renamed, archived and
// brought back like any other.
TEST_F(WindowsCliPastMaxPath, FoldersPastMaxPathAreScannedRenamedAndArchived) {
  const std::string canon = sample_photo("Canon EOS 7D.jpg");    // taken 2010-12-12 12:41:35
  const std::string phone = sample_photo("Apple iPhone 4.jpg");  // taken 2011-01-13 14:33:39
  test::write_file(folder / name("照片 ü.jpg"), canon);
  test::write_file(folder / name("IMG_2.jpg"), phone);
  test::write_file(folder / name("notes.txt"), "not a photo");
  const auto before = deep_files(folder);
  ASSERT_EQ(before.size(), 3U);

  auto scanned = cli({"scan", "--json", text(folder)});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.out << scanned.err;
  std::map<std::string, std::pair<Json, Json>> found;  // name: capture time, size
  for (const Json& record : Json::parse(scanned.out)) {
    found[record.at("name").get<std::string>()] = {record.at("date_taken"), record.at("size")};
  }
  EXPECT_EQ(found,
            (std::map<std::string, std::pair<Json, Json>>{{"IMG_2.jpg", {"2011-01-13 14:33:39", phone.size()}},
                                                          {"照片 ü.jpg", {"2010-12-12 12:41:35", canon.size()}}}))
      << scanned.out;

  auto renamed = cli({"rename", "--apply", "--prefer-taken", text(folder)});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.out << renamed.err;
  const std::map<std::string, std::string> dated = {
      {"2010-12-12 124135.jpg", canon}, {"2011-01-13 143339.jpg", phone}, {"notes.txt", "not a photo"}};
  EXPECT_EQ(deep_files(folder), dated) << renamed.out;

  // Into year folders below it, then merged back up.
  auto archived = cli({"archive", text(folder), "--by", "year", "--apply"});
  ASSERT_EQ(archived.exit_code, 0) << archived.out << archived.err;
  EXPECT_EQ(deep_files(folder / L"2010"), (std::map<std::string, std::string>{{"2010-12-12 124135.jpg", canon}}))
      << archived.out;
  EXPECT_EQ(deep_files(folder / L"2011"), (std::map<std::string, std::string>{{"2011-01-13 143339.jpg", phone}}));
  auto merged = cli({"archive", text(folder), "--by", "merge", "--apply"});
  ASSERT_EQ(merged.exit_code, 0) << merged.out << merged.err;
  EXPECT_EQ(deep_files(folder), dated) << merged.out;

  // Each batch taken back, the last first.
  for (int batch = 0; batch < 3; ++batch) {
    auto undone = cli({"undo"});
    ASSERT_EQ(undone.exit_code, 0) << batch << undone.out << undone.err;
  }
  EXPECT_EQ(deep_files(folder), before);

  for (const wchar_t* year : {L"2010", L"2011"}) RemoveDirectoryW((L"\\\\?\\" + (folder / year).native()).c_str());
}

// The checks of what a folder argument or a target folder is must see past
// MAX_PATH too, not only the listing and the moves.
TEST_F(WindowsCliPastMaxPath, FolderChecksPastMaxPathSeeWhatIsThere) {
  const std::string canon = sample_photo("Canon EOS 7D.jpg");  // taken 2010-12-12 12:41:35
  test::write_file(folder / name("IMG_1.jpg"), canon);
  // Where the year folder would go.
  test::write_file(folder / name("2010"), "in the way");

  const std::string missing = text(folder / name("missing"));
  auto scanned = cli({"scan", missing});
  EXPECT_NE(scanned.exit_code, 0);
  EXPECT_EQ(scanned.err, "tidelark-cli: " + missing + ": no such folder\n");
  const std::string file = text(folder / name("IMG_1.jpg"));
  scanned = cli({"scan", file});
  EXPECT_NE(scanned.exit_code, 0);
  EXPECT_EQ(scanned.err, "tidelark-cli: " + file + ": not a folder\n");

  auto archived = cli({"archive", text(folder), "--by", "year", "--apply"});
  EXPECT_NE(archived.exit_code, 0) << archived.out << archived.err;
  EXPECT_NE((archived.out + archived.err).find("cannot take it"), std::string::npos) << archived.out << archived.err;
  EXPECT_EQ(deep_files(folder), (std::map<std::string, std::string>{{"2010", "in the way"}, {"IMG_1.jpg", canon}}));

  // The folder itself is one: its files are renamed in it.
  auto renamed = cli({"rename", "--apply", "--prefer-taken", text(folder)});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.out << renamed.err;
  EXPECT_EQ(deep_files(folder),
            (std::map<std::string, std::string>{{"2010", "in the way"}, {"2010-12-12 124135.jpg", canon}}));
}

// The scan answers paths in the system's own form, whatever the spelling of
// the folder asked for, and the plans made from them stay in that folder.
TEST(WindowsCliBatches, ScannedPathsUseBackslashesAndPlansStayInTheirFolder) {
  test::IsolatedHome home;
  test::TempDir dir;
  const fs::path folder = dir / name("相片");
  const std::string canon = sample_photo("Canon EOS 7D.jpg");  // taken 2010-12-12 12:41:35
  test::write_file(folder / name("IMG_1.jpg"), canon);
  test::write_file(folder / name("IMG_1.xmp"), "sidecar");
  const auto before = tree(folder);
  std::string slashed = text(folder);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  auto scanned = cli({"invoke", "scan_files", Json{{"folderPath", slashed + "/"}}.dump()});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
  const Json files = Json::parse(scanned.out);
  ASSERT_EQ(files.size(), 1U) << scanned.out;
  EXPECT_EQ(files[0].at("path"), text(folder / name("IMG_1.jpg")));
  EXPECT_EQ(files[0].at("companions"), Json::array({text(folder / name("IMG_1.xmp"))}));

  // Every path a plan names is its folder's, joined with "\\".
  auto in_folder = [&](const Json& entries, const fs::path& at, const char* what) {
    for (const Json& entry : entries) {
      const std::string to = entry.at("new_path");
      EXPECT_EQ(to, text(at / name(std::string(platform::base_name(to)).c_str()))) << what << " " << entries;
      for (const Json& member : entry.value("companions", Json::array())) {
        EXPECT_EQ(member.at("new_path").get<std::string>().find('/'), std::string::npos) << what << " " << entries;
      }
    }
  };
  auto renames =
      cli({"invoke", "plan_rename",
           Json{{"params", {{"files", files}, {"mode", "ByDateTime"}, {"prefer_date_taken", true}}}}.dump()});
  ASSERT_EQ(renames.exit_code, 0) << renames.err;
  ASSERT_EQ(Json::parse(renames.out).size(), 1U) << renames.out;
  in_folder(Json::parse(renames.out), folder, "rename");
  EXPECT_EQ(Json::parse(renames.out)[0].at("new_path"), text(folder / name("2010-12-12 124135.jpg")));
  auto archive = cli({"invoke", "plan_archive", Json{{"params", {{"files", files}, {"mode", "ByYear"}}}}.dump()});
  ASSERT_EQ(archive.exit_code, 0) << archive.err;
  const Json archived = Json::parse(archive.out);
  in_folder(archived, folder / L"2010", "archive");
  EXPECT_EQ(archived.size(), 2U) << archive.out;

  // The rename from the terminal, and back.
  auto renamed = cli({"rename", "--apply", "--prefer-taken", slashed});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.out << renamed.err;
  EXPECT_EQ(tree(folder), (std::map<std::string, std::string>{{"2010-12-12 124135.jpg", canon},
                                                              {"2010-12-12 124135.xmp", "sidecar"}}))
      << renamed.out;
  auto undone = cli({"undo"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  EXPECT_EQ(tree(folder), before);
}

// The walk of a recursive rename lists folders that deep too.
TEST_F(WindowsCliPastMaxPath, RecursiveRenameReachesEveryFolderPastMaxPath) {
  test::write_file(folder / L"a" / L"IMG_1.jpg", sample_photo("Canon EOS 7D.jpg"));    // taken 2010-12-12 12:41:35
  test::write_file(folder / L"b" / L"IMG_2.jpg", sample_photo("Apple iPhone 4.jpg"));  // taken 2011-01-13 14:33:39
  auto renamed = cli({"rename", "--apply", "--prefer-taken", "--recursive", text(folder)});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.out << renamed.err;
  std::map<std::string, std::string> found;
  for (const wchar_t* sub : {L"a", L"b"}) {
    for (const auto& [file, content] : deep_files(folder / sub)) found[text(sub) + "/" + file] = content;
    remove_deep(folder / sub, folder);
  }
  EXPECT_EQ(found,
            (std::map<std::string, std::string>{{"a/2010-12-12 124135.jpg", sample_photo("Canon EOS 7D.jpg")},
                                                {"b/2011-01-13 143339.jpg", sample_photo("Apple iPhone 4.jpg")}}))
      << renamed.out;
}

// A drive's root keeps its separator when the folder argument is trimmed:
// "C:" alone would name that drive's working folder, not its root.
TEST(WindowsCliBatches, AFolderArgumentKeepsItsRoot) {
  test::IsolatedHome home;
  test::TempDir dir;
  const fs::path root = dir.path().root_path();
  const fs::path photo = root / ("tidelark-root-" + std::to_string(GetCurrentProcessId()) + ".jpg");
  test::write_file(photo, sample_photo("Canon EOS 7D.jpg"));
  test::write_file(dir / "IMG_1.jpg", sample_photo("Canon EOS 7D.jpg"));
  auto paths = [](const std::string& folder) {
    auto run = cli({"scan", "--json", folder});
    std::set<std::string> out;
    for (const Json& record : Json::parse(run.out.empty() ? "[]" : run.out)) out.insert(record.at("path"));
    return out;
  };
  const std::string drive = text(dir.path().root_name());
  for (const std::string& spelled : {drive + "/", drive + "\\"}) {
    EXPECT_EQ(paths(spelled).count(text(photo)), 1U) << spelled;
  }
  EXPECT_EQ(paths(text(dir.path()) + "\\"), std::set<std::string>{text(dir / "IMG_1.jpg")});
  DeleteFileW(photo.c_str());
}

}  // namespace
}  // namespace tidelark
