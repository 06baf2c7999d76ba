// The settings store, driven through the real tidelark-cli with a temp home.
// These run on Windows too; config_files_test.cpp holds the cases that use
// POSIX modes, owners and error texts.

#include <gtest/gtest.h>

#include "config/config_manager.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

using Json = json::Json;
using test::IsolatedHome;
using test::read_file;
using test::run_cli;
using test::write_file;

// Used in two ways: parsed, as the base that loaded settings are compared with, and byte for byte,
// as the file a save must write. Key order, the indent of two spaces and the missing newline at
// the end therefore all count. A new setting must be added here in its place, and the key count
// and positions in the first test must follow.
constexpr const char* kDefaultText = R"json({
  "exif_provider": "builtin",
  "exiftool_path": null,
  "last_folder": null,
  "last_selected_folder": null,
  "expanded_paths": [],
  "recent_folders": [],
  "favorite_folders": [],
  "time_tolerance_seconds": 2,
  "prefer_date_taken": false,
  "date_format": "YYYY-MM-DD HHmmss",
  "duplicate_suffix": "(c)",
  "old_3gp_utc": true,
  "select_earlier": true,
  "show_thumbnail": true,
  "thumbnail_size": "medium",
  "theme": "liubai",
  "update_mode": "dual",
  "include_raw_files": false,
  "keep_companions": true,
  "read_sidecar_times": false
})json";

// A file written before include_raw_files existed.
constexpr const char* kSeventeenKeyText = R"json({
  "exif_provider": "builtin",
  "exiftool_path": null,
  "last_folder": "/photos",
  "last_selected_folder": null,
  "expanded_paths": [],
  "recent_folders": [],
  "favorite_folders": [],
  "time_tolerance_seconds": 2,
  "prefer_date_taken": false,
  "date_format": "YYYY-MM-DD HHmmss",
  "duplicate_suffix": "(c)",
  "old_3gp_utc": true,
  "select_earlier": true,
  "show_thumbnail": true,
  "thumbnail_size": "medium",
  "theme": "liubai",
  "update_mode": "dual"
})json";

// Each call starts a new CLI process, so the answer comes from the file on disk and not from
// memory left by an earlier command. EXPECT is used because the ASSERT macros need a function that
// returns void.
Json get_config() {
  auto r = run_cli("get_config");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return Json::parse(r.out);
}

TEST(ConfigStore, FirstStartGivesDefaultsInOrderAndWritesNothing) {
  IsolatedHome home;
  auto r = run_cli("get_config");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out), Json::parse(kDefaultText));
  std::vector<std::string> keys;
  // Kept in a named variable because items() only refers to the object, which must outlive the
  // loop.
  auto parsed = Json::parse(r.out);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  ASSERT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.front(), "exif_provider");
  // The 17 keys of the older file form end here, at index 16. The three added later follow at 17,
  // 18 and 19, so the order of the older keys is unchanged.
  EXPECT_EQ(keys[16], "update_mode");
  EXPECT_EQ(keys[17], "include_raw_files");
  EXPECT_EQ(keys[18], "keep_companions");
  EXPECT_EQ(keys.back(), "read_sidecar_times");
  // Reading the settings must not create the file; only a save does.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST(ConfigStore, SaveWritesTheExactTextForm) {
  IsolatedHome home;
  // An empty config takes the default for every key, so the saved file must equal the default text
  // to the byte.
  ASSERT_EQ(run_cli("set_config", R"({"config": {}})").exit_code, 0);
  EXPECT_EQ(read_file(home.settings_file()), kDefaultText);

  auto r = run_cli("set_config",
                   R"({"config": {"recent_folders": ["/a", "/照片 b"], "exiftool_path": "/usr/bin/exiftool"}})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto text = read_file(home.settings_file());
  EXPECT_NE(text.find("  \"recent_folders\": [\n    \"/a\",\n    \"/照片 b\"\n  ],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"exiftool_path\": \"/usr/bin/exiftool\",\n"), std::string::npos);
  // The closing brace is the last byte: no newline follows it.
  EXPECT_EQ(text.back(), '}');
}

// Each file content and what loading it gives.
struct LoadCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::string content;
  Json expected_changes;  // keys that differ from the defaults; null = all defaults
  // GoogleTest finds this through the argument's type and prints the short name; otherwise a
  // failure would show the case in the library's own general form.
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigLoad, ReadsOrFallsBack) {
  IsolatedHome home;
  const auto& c = GetParam();
  write_file(home.settings_file(), c.content);
  // The expected answer starts as the full defaults, and the case's changes are laid over it. A
  // case with null skips that step and so demands that nothing from the file was kept.
  Json expected = Json::parse(kDefaultText);
  if (!c.expected_changes.is_null()) {
    for (const auto& [key, value] : c.expected_changes.items()) expected[key] = value;
  }
  EXPECT_EQ(get_config(), expected);
  // Load never writes: a damaged file stays until the first save.
  EXPECT_EQ(read_file(home.settings_file()), c.content);
}

// One bad known key discards the whole file: raw_files_text also holds a valid theme, yet expects
// plain defaults. Unknown keys do no harm, even when given twice, while a known key given twice
// does. Null is accepted for exiftool_path but not for date_format, expanded_paths or
// include_raw_files. The tolerance must be a whole number that fits in 32 bits without sign:
// 4294967295 is read, while 4294967296, -1, 2.0 and 2e0 are refused. Keys missing from an older
// file take their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLoad,
    ::testing::Values(
        LoadCase{"partial", R"({"theme": "mudan"})", Json{{"theme", "mudan"}}},
        LoadCase{"text_tolerance", R"({"time_tolerance_seconds": "2", "recent_folders": ["/x"]})", nullptr},
        LoadCase{"bom", "\xEF\xBB\xBF{\"theme\": \"mudan\"}", nullptr},
        LoadCase{"trailing", R"({"theme": "mudan"} x)", nullptr},
        LoadCase{"trailing_space_ok", "{\"theme\": \"mudan\"}\n \n", Json{{"theme", "mudan"}}},
        LoadCase{"duplicate_key", R"({"theme": "mudan", "theme": "liubai"})", nullptr},
        LoadCase{"duplicate_unknown_key", R"({"x": 1, "x": 2, "theme": "mudan"})", Json{{"theme", "mudan"}}},
        LoadCase{"float", R"({"time_tolerance_seconds": 2.0})", nullptr},
        LoadCase{"exponent", R"({"time_tolerance_seconds": 2e0})", nullptr},
        LoadCase{"negative", R"({"time_tolerance_seconds": -1})", nullptr},
        LoadCase{"too_big", R"({"time_tolerance_seconds": 4294967296})", nullptr},
        LoadCase{"u32_max", R"({"time_tolerance_seconds": 4294967295})", Json{{"time_tolerance_seconds", 4294967295u}}},
        LoadCase{"null_text", R"({"date_format": null})", nullptr},
        LoadCase{"null_array", R"({"expanded_paths": null})", nullptr},
        LoadCase{"null_optional", R"({"exiftool_path": null, "last_folder": "/p"})", Json{{"last_folder", "/p"}}},
        LoadCase{"array_of_number", R"({"favorite_folders": [1]})", nullptr},
        LoadCase{"not_object", R"(["theme"])", nullptr}, LoadCase{"invalid_utf8", "{\"theme\": \"m\xFF\"}", nullptr},
        LoadCase{"empty_file", "", nullptr},
        LoadCase{"older_file_without_raw_key", kSeventeenKeyText, Json{{"last_folder", "/photos"}}},
        LoadCase{"raw_files_on", R"({"include_raw_files": true})", Json{{"include_raw_files", true}}},
        LoadCase{"raw_files_text", R"({"include_raw_files": "true", "theme": "mudan"})", nullptr},
        LoadCase{"raw_files_null", R"({"include_raw_files": null})", nullptr},
        LoadCase{"companions_off", R"({"keep_companions": false})", Json{{"keep_companions", false}}},
        LoadCase{"companions_text", R"({"keep_companions": "false"})", nullptr},
        LoadCase{"sidecar_times_on", R"({"read_sidecar_times": true})", Json{{"read_sidecar_times", true}}},
        LoadCase{"sidecar_times_number", R"({"read_sidecar_times": 1})", nullptr},
        LoadCase{"unknown_keys", R"({"future": {"a": [1]}, "update_mode": "local"})", Json{{"update_mode", "local"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigStore, RecentFoldersKeepFiveNewestFirst) {
  IsolatedHome home;
  // Six folders go into a list of five, so the oldest, "/1", drops out.
  for (const char* f : {"/1", "/2", "/3", "/4", "/5", "/6"}) {
    ASSERT_EQ(run_cli("add_recent_folder", Json{{"folderPath", f}}.dump()).exit_code, 0);
  }
  auto config = get_config();
  EXPECT_EQ(config["recent_folders"], Json({"/6", "/5", "/4", "/3", "/2"}));
  EXPECT_EQ(config["last_folder"], "/6");

  // A folder already third moves to the front; another letter case is another folder.
  ASSERT_EQ(run_cli("add_recent_folder", R"({"folderPath": "/4"})").exit_code, 0);
  // Moving "/4" gave /4, /6, /5, /3, /2 without losing an entry. "/PHOTOS" is new and pushes out
  // "/2"; "/photos" counts as new too and pushes out "/3".
  ASSERT_EQ(run_cli("add_recent_folder", R"({"folderPath": "/PHOTOS"})").exit_code, 0);
  ASSERT_EQ(run_cli("add_recent_folder", R"({"folderPath": "/photos"})").exit_code, 0);
  config = get_config();
  EXPECT_EQ(config["recent_folders"], Json({"/photos", "/PHOTOS", "/4", "/6", "/5"}));
  EXPECT_EQ(config["last_folder"], "/photos");
}

TEST(ConfigStore, FavouritesAddOnceRemoveQuietly) {
  IsolatedHome home;
  ASSERT_EQ(run_cli("add_favorite_folder", R"({"folderPath": "/fav"})").exit_code, 0);
  std::filesystem::remove(home.settings_file());
  // The second add changes nothing in the list but still saves.
  ASSERT_EQ(run_cli("add_favorite_folder", R"({"folderPath": "/fav"})").exit_code, 0);
  ASSERT_TRUE(std::filesystem::exists(home.settings_file()));
  ASSERT_EQ(run_cli("add_favorite_folder", R"({"folderPath": "/other"})").exit_code, 0);
  // Favourites keep the order in which they were added, unlike the recent folders, where the
  // newest comes first.
  EXPECT_EQ(get_config()["favorite_folders"], Json({"/fav", "/other"}));
  // Removing a folder that is not in the list succeeds and leaves the others alone.
  ASSERT_EQ(run_cli("remove_favorite_folder", R"({"folderPath": "/absent"})").exit_code, 0);
  ASSERT_EQ(run_cli("remove_favorite_folder", R"({"folderPath": "/fav"})").exit_code, 0);
  EXPECT_EQ(get_config()["favorite_folders"], Json({"/other"}));
}

TEST(ConfigStore, SetConfigResetsWhatItLeavesOut) {
  IsolatedHome home;
  ASSERT_EQ(run_cli("set_config", R"({"config": {"expanded_paths": ["/a"], "theme": "mudan"}})").exit_code, 0);
  // The new config replaces the old one instead of being merged into it: expanded_paths is left
  // out here and returns to its empty default. The theme has to be sent again, or it would return
  // to "liubai". The unknown key is ignored.
  ASSERT_EQ(run_cli("set_config", R"({"config": {"theme": "mudan", "extra": 1}})").exit_code, 0);
  auto config = get_config();
  EXPECT_EQ(config["expanded_paths"], Json::array());
  EXPECT_EQ(config["theme"], "mudan");
}

TEST(ConfigStore, SetConfigArgumentFaultsChangeNothing) {
  IsolatedHome home;
  // Saves a theme other than the default first, so that a faulty call which fell back to the
  // defaults and saved them would show in the file.
  ASSERT_EQ(run_cli("set_config", R"({"config": {"theme": "mudan"}})").exit_code, 0);
  auto before = read_file(home.settings_file());
  struct Case {
    std::string args;
    std::string error;
  };
  // The faults are a config of the wrong type, a number out of range, null where text is needed,
  // and no config at all. Each message names the argument `config`, even when the fault lies in a
  // field inside it. -1 is an "invalid value" and not an "invalid type", because it is an integer
  // but does not fit u32.
  for (const auto& c : std::vector<Case>{
           {R"({"config": "mudan"})",
            "invalid args `config` for command `set_config`: invalid type: string \"mudan\", expected struct "
            "AppConfig"},
           {R"({"config": {"time_tolerance_seconds": -1}})",
            "invalid args `config` for command `set_config`: invalid value: integer `-1`, expected u32"},
           {R"({"config": {"date_format": null}})",
            "invalid args `config` for command `set_config`: invalid type: null, expected a string"},
           {"{}", "invalid args `config` for command `set_config`: command set_config missing required key config"},
       }) {
    auto r = run_cli("set_config", c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Json::parse(r.err), c.error);
  }
  // One comparison after the loop covers all four calls, since none of them may save.
  EXPECT_EQ(read_file(home.settings_file()), before);
}

}  // namespace
}  // namespace tidelark
