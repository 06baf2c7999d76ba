// The settings file on Windows: one the user made read-only is respected.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

namespace tidelark {
namespace {

using Json = nlohmann::json;

TEST(WindowsConfigStore, ReadOnlyFileRefusesSave) {
  test::IsolatedHome home;
  ASSERT_EQ(test::run_cli("set_config", R"({"config": {"theme": "mudan"}})").exit_code, 0);
  const auto file = home.settings_file();
  const std::string before = test::read_file(file);
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  auto refused = test::run_cli("set_config", R"({"config": {"theme": "liubai"}})");
  // Cleared before the first check, so a failing one cannot leave the file read-only; Windows
  // refuses to delete a read-only file.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
  // Error 5 is ERROR_ACCESS_DENIED: exit code 1 alone could have other causes, so the text pins
  // the refusal to the file's attribute.
  EXPECT_NE(refused.err.find("(os error 5)"), std::string::npos) << refused.err;
  EXPECT_EQ(test::read_file(file), before);
  // A fresh get_config run must still see the first theme.
  EXPECT_EQ(Json::parse(test::run_cli("get_config").out).at("theme"), "mudan");
}

}  // namespace
}  // namespace tidelark
