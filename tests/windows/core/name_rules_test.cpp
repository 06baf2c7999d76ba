// Names Windows cannot hold are refused before any file is touched, with
// the file named; names that only look close stay allowed.

#include <gtest/gtest.h>

#include "core/renamer.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(WindowsNames, RefusedBeforeAnyDiskWorkAndNamingTheFile) {
  struct Case {
    std::string new_name;
    std::string reason;  // empty: allowed
  };
  const std::vector<Case> cases = {
      // A date format with ":" in it would write an alternate data stream.
      {"2024-01-02 10:20:30.jpg", "\":\""},
      {"a<b.jpg", "\"<\""},
      {"a>b.jpg", "\">\""},
      {"a\"b.jpg", "\"\"\""},
      {"a\\b.jpg", "\"\\\""},
      {"a|b.jpg", "\"|\""},
      {"a?b.jpg", "\"?\""},
      {"a*b.jpg", "\"*\""},
      {"a\tb.jpg", "控制字符"},
      {"a\x1f"
       "b.jpg",
       "控制字符"},
      {"photo.", "结尾"},
      {"photo ", "结尾"},
      {"CON", "CON"},
      {"con.jpg", "con"},
      {"Nul.tar.gz", "Nul"},
      {"AUX .jpg", "AUX"},
      {"PRN.jpg", "PRN"},
      {"COM1.jpg", "COM1"},
      {"lpt9.jpg", "lpt9"},
      {"2024-01-02 10.20.30.jpg", ""},
      {"CONSOLE.jpg", ""},
      {"COM10.jpg", ""},
      {"COM0.jpg", ""},
      {"LPT.jpg", ""},
      {"x.CON", ""},
      {"caf\xC3\xA9 (2).jpg", ""},
      {".hidden.jpg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    TempDir dir;
    write_file(dir / "a.jpg", "A");
    const std::vector<core::RenameMove> moves = {
        {(dir / "a.jpg").string(), (dir.path().string() + "\\" + c.new_name), c.new_name}};
    const auto checked = core::preflight_renames(moves);
    if (c.reason.empty()) {
      EXPECT_TRUE(checked.problems.empty()) << checked.problems.front().text;
      continue;
    }
    ASSERT_EQ(checked.problems.size(), 1U);
    EXPECT_EQ(checked.problems[0].kind, core::ConflictKind::BadName);
    // The file is named as on Linux: by its own name.
    EXPECT_TRUE(checked.problems[0].text.starts_with("a.jpg: ")) << checked.problems[0].text;
    EXPECT_NE(checked.problems[0].text.find(c.reason), std::string::npos) << checked.problems[0].text;
    // Running the batch refuses the same way and leaves the folder as it was.
    auto ran = core::execute_renames(moves);
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().find("a.jpg"), std::string::npos) << ran.error();
    EXPECT_EQ(read_file(dir / "a.jpg"), "A");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1U);
  }
}

}  // namespace
}  // namespace tidelark
