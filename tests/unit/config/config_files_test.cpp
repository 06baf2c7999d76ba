// The settings file itself: what a failed save leaves, its mode, and whose
// it is (POSIX modes, owners and error texts).

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config/config_manager.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

using Json = json::Json;
using test::IsolatedHome;
using test::read_file;
using test::run_cli;

TEST(ConfigManagerSave, FailureKeepsFileAndMemory) {
  test::TempDir dir;
  auto file = dir / "config.json";
  ConfigManager manager(file);
  AppConfig first;
  first.theme = "mudan";
  ASSERT_TRUE(manager.save(first));

  // A folder where the file should go: no uid can rename a file over it.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "blocker");
  AppConfig second = first;
  second.theme = "other";
  auto result = manager.save(second);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  EXPECT_EQ(manager.copy(), first);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Settings are not secret: the saved file is 0644 whatever the umask (a
// staged file starts out 0600), and only the file itself is left.
TEST(ConfigManagerSave, SavedFileIsReadableByAllAndAlone) {
  test::TempDir dir;
  auto file = dir / "config.json";
  const mode_t old_mask = umask(077);
  auto saved = ConfigManager(file).save(AppConfig{});
  umask(old_mask);
  ASSERT_TRUE(saved) << saved.error();
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST(ConfigManagerSave, MissingFolderIsNotCreated) {
  test::TempDir dir;
  ConfigManager manager(dir / "gone" / "config.json");
  auto result = manager.save(AppConfig{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

// A read-only settings file is respected. Root ignores file modes, so the CLI
// runs as an unprivileged user there.
TEST(ConfigStore, ReadOnlyFileRefusesSave) {
  IsolatedHome home;
  ASSERT_EQ(run_cli("set_config", R"({"config": {"theme": "mudan"}})").exit_code, 0);
  chmod(home.settings_file().c_str(), 0444);
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    const uid_t nobody = 65534;
    for (auto p = home.settings_file().parent_path(); p != home.home().parent_path(); p = p.parent_path()) {
      chmod(p.c_str(), 0755);
      ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(chown(home.settings_file().c_str(), nobody, nobody), 0);
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  auto argv = prefix;
  argv.insert(argv.end(), {TIDELARK_CLI_PATH, "invoke", "set_config", R"({"config": {"theme": "liubai"}})"});
  auto r = test::run_process(argv);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(Json::parse(r.err), "Permission denied (os error 13)");
  EXPECT_EQ(Json::parse(run_cli("get_config").out)["theme"], "mudan");
}

// Without any home (no HOME, no XDG_CONFIG_HOME, a uid the password database
// does not know) settings go to the temporary folder.
TEST(ConfigStore, NoHomeFallsBackToTempFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a uid without a password entry";
  test::TempDir tmp;
  chmod(tmp.path().c_str(), 01777);
  auto r =
      test::run_process({"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", TIDELARK_CLI_PATH, "invoke",
                         "add_recent_folder", R"({"folderPath": "/x"})"},
                        {{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}, {"TMPDIR", tmp.path().string()}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto saved = Json::parse(read_file(tmp / "tidelark" / "config.json"));
  EXPECT_EQ(saved["last_folder"], "/x");
}

}  // namespace
}  // namespace tidelark
