// plan_rename and plan_archive against the case table the interface's
// planners are tested with, and the time marks against the same rows.

#include <gtest/gtest.h>

#include "commands/command_table.hpp"
#include "core/name_time.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

// Parsed on first use and kept until the program ends, so the tests can hold references into it.
// The path is joined at compile time from the source folder, which makes the test independent of
// the working directory.
const Json& table() {
  static const Json cases = Json::parse(test::read_file(TIDELARK_SOURCE_DIR "/tests/cases/rename_plan.json"));
  return cases;
}

// Expands a short row of the table into the full file object the commands expect. A time the row
// does not give becomes null and not a missing key; companions and camera are left out altogether
// when absent.
Json file_info(const Json& f) {
  const std::string path = f.at("path");
  // Without a '/' rfind returns npos, and adding 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  auto text = [&](const char* key) { return f.contains(key) ? f.at(key) : Json(nullptr); };
  Json info{{"path", path},
            {"name", name},
            {"size", 1},
            {"ext", dot == std::string::npos ? std::string() : name.substr(dot + 1)},
            {"date_taken", text("taken")},
            {"date_taken_source", f.contains("taken") ? f.value("source", Json("original")) : Json(nullptr)},
            {"date_created", text("created")},
            {"date_modified", text("modified")}};
  if (f.contains("companions")) info["companions"] = f.at("companions");
  if (f.contains("camera")) info["camera"] = f.at("camera");
  return info;
}

// Keeps the trailing '/', so a name can be appended directly. A path without one gives an empty
// folder.
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Runs the planners through the real command table, so reading of arguments and error texts are
// covered along with the plans.
class PlanCommands : public ::testing::Test {
 protected:
  CommandResult call(const std::string& name, const Json& params) {
    // The name must be a registered command, since the result of find is dereferenced unchecked.
    // The planners take a single argument called "params", hence the wrapping.
    return run_command(*commands_.find(name), Json{{"params", params}}, context_);
  }

  test::TempDir dir_;
  // Members are initialized in the order they are declared: config_ needs dir_, and context_
  // refers to config_. Keep them in this order.
  ConfigManager config_{dir_ / "config.json"};
  AppContext context_{config_, [](int) {}};
  CommandTable commands_ = make_command_table();
};

TEST_F(PlanCommands, RenameCasesOfTheSharedTable) {
  for (const auto& c : table().at("rename")) {
    SCOPED_TRACE(c.at("what").get<std::string>());
    Json files = Json::array();
    Json all = Json::array();
    for (const auto& f : c.at("files")) {
      files.push_back(file_info(f));
      all.push_back(f.at("path"));
    }
    // Settings are spelled out so that the results do not depend on the stored configuration. With
    // no selection in the case, all files are selected.
    Json params{{"files", files},
                {"mode", c.at("mode")},
                {"selected_paths", c.contains("selected") ? c.at("selected") : all},
                {"time_choices", c.contains("choices") ? c.at("choices") : Json::object()},
                {"prefer_date_taken", false},
                {"date_format", "YYYY-MM-DD HHmmss"},
                {"duplicate_suffix", "(c)"},
                {"keep_companions", false}};
    // Merged last so that a case's settings replace the defaults above key by key.
    if (c.contains("settings")) params.update(c.at("settings"));
    if (c.contains("shifts")) params["time_shifts"] = c.at("shifts");
    auto plan = call("plan_rename", params);
    ASSERT_TRUE(plan) << plan.error();
    Json got = Json::array();
    for (const auto& e : *plan) {
      // A row is the old name, the new name, the time source or null, and the padded flag. A shift
      // is added as a fifth element only when the plan has one, so a shift that appears
      // unexpectedly also fails the comparison.
      got.push_back(Json{e.at("old_name"), e.at("new_name"), e.contains("time_source") ? e.at("time_source") : Json(),
                         e.at("is_padded")});
      if (e.contains("time_shift")) got.back().push_back(e.at("time_shift"));
      const std::string old_path = e.at("old_path");
      // A rename must stay in its folder: the new path is the old folder plus the new name.
      EXPECT_EQ(e.at("new_path"), old_path.substr(0, old_path.rfind('/') + 1) + e.at("new_name").get<std::string>());
      EXPECT_EQ(e.contains("time_source"), c.at("mode") == "ByDateTime");
    }
    EXPECT_EQ(got, c.at("expect"));
  }
}

TEST_F(PlanCommands, ArchiveCasesOfTheSharedTable) {
  for (const auto& c : table().at("archive")) {
    SCOPED_TRACE(c.at("what").get<std::string>());
    Json files = Json::array();
    for (const auto& f : c.at("files")) files.push_back(file_info(f));
    // One set of files is planned in both modes, and the expected rows are stored under the mode's
    // name.
    for (const char* mode : {"ByYear", "ByYearMonth"}) {
      auto plan = call("plan_archive",
                       Json{{"files", files}, {"mode", mode}, {"time_shifts", c.value("shifts", Json::array())}});
      ASSERT_TRUE(plan) << plan.error();
      Json got = Json::array();
      for (const auto& op : *plan) got.push_back(Json{op.at("old_path"), op.at("new_path"), op.at("target_folder")});
      EXPECT_EQ(got, c.at("expect").at(mode)) << mode;
    }
  }
}

TEST_F(PlanCommands, CompanionCasesOfTheSharedTable) {
  const Json& groups = table().at("companions");
  for (const auto& c : groups.at("rename")) {
    SCOPED_TRACE(c.at("what").get<std::string>());
    Json files = Json::array();
    for (const auto& f : c.at("files")) files.push_back(file_info(f));
    // date_format is not given here, so unless the case sets it, it comes from the stored
    // settings. Likewise selected_paths is left out when the case has none, where the rename test
    // above passes all paths.
    Json params{{"files", files}, {"mode", c.at("mode")}, {"duplicate_suffix", "(c)"}, {"keep_companions", false}};
    if (c.contains("selected")) params["selected_paths"] = c.at("selected");
    if (c.contains("settings")) params.update(c.at("settings"));
    auto plan = call("plan_rename", params);
    ASSERT_TRUE(plan) << plan.error();
    Json got = Json::array();
    for (const auto& e : *plan) {
      Json members = Json::array();
      if (e.contains("companions")) {
        // Present only when there is something in it.
        EXPECT_FALSE(e.at("companions").empty());
        for (const auto& m : e.at("companions")) {
          members.push_back(Json{m.at("old_name"), m.at("new_name")});
          const std::string old_path = m.at("old_path");
          // Checks that the names and paths reported for a companion agree, and that it too stays
          // in its own folder.
          EXPECT_EQ(folder_of(old_path) + m.at("old_name").get<std::string>(), old_path);
          EXPECT_EQ(m.at("new_path"), folder_of(old_path) + m.at("new_name").get<std::string>());
        }
      }
      // An entry without companions gets an empty list, so the table's rows have the same shape
      // either way.
      got.push_back(Json{e.at("old_name"), e.at("new_name"), members});
    }
    EXPECT_EQ(got, c.at("expect"));
  }
  for (const auto& c : groups.at("archive")) {
    SCOPED_TRACE(c.at("what").get<std::string>());
    Json files = Json::array();
    for (const auto& f : c.at("files")) files.push_back(file_info(f));
    for (const char* mode : {"ByYear", "ByYearMonth"}) {
      auto plan = call("plan_archive", Json{{"files", files}, {"mode", mode}});
      ASSERT_TRUE(plan) << plan.error();
      Json got = Json::array();
      for (const auto& op : *plan) got.push_back(Json{op.at("old_path"), op.at("new_path"), op.at("target_folder")});
      EXPECT_EQ(got, c.at("expect").at(mode)) << mode;
    }
  }
}

// A row holds the old name, the new name, the tolerance, whether both count as the same time, and
// the mark's text or null when there is to be no mark.
TEST(TimeMarks, RowsOfTheSharedTable) {
  for (const auto& row : table().at("marks")) {
    const std::string old_name = row[0];
    const std::string new_name = row[1];
    const int tolerance = row[2];
    SCOPED_TRACE(old_name + " -> " + new_name + ", " + std::to_string(tolerance));
    EXPECT_EQ(core::same_time(old_name, new_name, tolerance), row[3].get<bool>());
    auto mark = core::time_mark(old_name, new_name, tolerance);
    EXPECT_EQ(mark ? Json(core::mark_text(*mark)) : Json(), row[4]);
  }
}

TEST_F(PlanCommands, SettingsNotGivenComeFromTheStoredOnes) {
  AppConfig stored;
  stored.date_format = "YYYYMMDD_HHmmss";
  stored.duplicate_suffix = "_c";
  // Saved through the same manager that context_ refers to, so the command sees these values.
  ASSERT_TRUE(config_.save(stored));
  Json files = Json::array();
  for (const char* path : {"/p/a.jpg", "/p/b.jpg"}) {
    files.push_back(file_info(Json{{"path", path}, {"taken", "2024-01-02 03:04:05"}}));
  }
  auto names = [&](const Json& params) {
    auto plan = call("plan_rename", params);
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // value_or then lets a failed plan give an empty list instead of reading an absent one.
    EXPECT_TRUE(plan);
    std::vector<std::string> out;
    for (const auto& e : plan.value_or(Json::array())) out.push_back(e.at("new_name"));
    return out;
  };
  // Both photos have the same time, so the second needs the stored suffix "_c", in which the
  // number replaces the c: "_1".
  EXPECT_EQ(names(Json{{"files", files}, {"mode", "ByDateTime"}}),
            (std::vector<std::string>{"20240102_030405.jpg", "20240102_030405_1.jpg"}));
  // A given format overrides the stored one by itself; the suffix still comes from the store.
  EXPECT_EQ(names(Json{{"files", files}, {"mode", "ByDateTime"}, {"date_format", "YYYY"}}),
            (std::vector<std::string>{"2024.jpg", "2024_1.jpg"}));
}

TEST_F(PlanCommands, BadParamsAreArgumentErrors) {
  const Json file = file_info(Json{{"path", "/p/a.jpg"}});
  // A complete file object except that companions is a text where a list is expected.
  Json with_companions = file;
  with_companions["companions"] = "/p/a.xmp";
  struct Row {
    const char* command;
    Json params;
    const char* expected;
  };
  // Apart from its one fault each row is meant to be well formed, so the error can be tied to that
  // fault.
  const Row rows[] = {
      {"plan_rename", Json{{"mode", "ByDateTime"}}, "missing field `files`"},
      {"plan_rename", Json{{"files", Json::array({file})}, {"mode", "ByTime"}}, "unknown variant `ByTime`"},
      {"plan_rename", Json{{"files", Json::array({Json{{"path", "/a.jpg"}}})}, {"mode", "ByDateTime"}},
       "missing field `name`"},
      {"plan_rename",
       Json{{"files", Json::array({file})}, {"mode", "ByDateTime"}, {"time_choices", Json{{"/p/a.jpg", "later"}}}},
       "unknown variant `later`"},
      {"plan_archive", Json{{"files", Json::array({file})}, {"mode", "MergeSubfolders"}}, "unknown variant"},
      {"plan_rename", Json{{"files", Json::array({with_companions})}, {"mode", "ByDateTime"}}, "expected a sequence"},
  };
  for (const auto& row : rows) {
    auto result = call(row.command, row.params);
    ASSERT_FALSE(result) << row.params.dump();
    // The error must name the argument and the command as well as the cause. Both are searched for
    // as parts, so the rest of the wording may change.
    EXPECT_NE(result.error().find("invalid args `params` for command `" + std::string(row.command) + "`"),
              std::string::npos)
        << result.error();
    EXPECT_NE(result.error().find(row.expected), std::string::npos) << result.error();
  }
}

}  // namespace
}  // namespace tidelark
