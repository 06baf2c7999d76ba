// The bounds every JSON text from outside is read within: nesting, memory,
// and the duplicated fields that the parsed value cannot show.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "config/app_config.hpp"

namespace tidelark {
namespace {

using Kind = json::ParseFault::Kind;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += R"({"a":)";
  return text + "{}" + std::string(depth - 1, '}');
}

// `count` copies of `item` as one JSON array.
std::string array_of(std::size_t count, const std::string& item) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += item;
  }
  return text + "]";
}

TEST(CallArgsBounds, RefusedTextsSayWhy) {
  const std::string kDeep = "the value nests deeper than 64 levels";
  const std::string kLarge = "the value would take more than 128 MiB in memory";
  struct Case {
    const char* what;
    std::string text;
    Kind kind;
    std::string fault;
  };
  const Case cases[] = {
      {"65 arrays", nested_arrays(65), Kind::TooDeep, kDeep},
      {"65 levels under a key", R"({"operations": )" + nested_arrays(64) + "}", Kind::TooDeep, kDeep},
      {"an unclosed flood of arrays", std::string(200000, '['), Kind::TooDeep, kDeep},
      {"65 objects", nested_objects(65), Kind::TooDeep, kDeep},
      {"three million empty objects", array_of(3'000'000, "{}"), Kind::TooLarge, kLarge},
      {"six million numbers", array_of(6'000'000, "1"), Kind::TooLarge, kLarge},
      {"not JSON", "{oops", Kind::Syntax,
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; last read: '{o'; "
       "expected string literal"},
      {"a second value after the first", "{} {}", Kind::Syntax,
       "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto args = read_call_args(c.text);
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().kind, c.kind);
    EXPECT_EQ(args.error().text, c.fault);
  }
}

TEST(CallArgsBounds, SixtyFourLevelsAndManyRecordsAreRead) {
  auto deep = read_call_args(R"({"a": )" + nested_arrays(63) + "}");
  ASSERT_TRUE(deep.has_value()) << deep.error().text;
  const Json* inner = &deep->object.at("a");
  for (int level = 1; level < 63; ++level) inner = &inner->at(0);
  EXPECT_EQ(*inner, Json::array());

  const std::string op = R"({"old_path":"/photos/IMG_0001.JPG","new_path":"/photos/2024-01-02 030405.jpg",)"
                         R"("old_name":"IMG_0001.JPG","new_name":"2024-01-02 030405.jpg"})";
  auto many = read_call_args(R"({"operations": )" + array_of(100'000, op) + "}");
  ASSERT_TRUE(many.has_value()) << many.error().text;
  ASSERT_EQ(many->object.at("operations").size(), 100'000u);
  EXPECT_EQ(many->object.at("operations").back().at("new_name"), "2024-01-02 030405.jpg");
}

TEST(CallArgsBounds, ALargeTextMayTakeMemoryInProportion) {
  // A camera roll of 100,000 files in a folder of 100 characters, as the
  // interface sends its rename: more than 128 MiB once parsed.
  const std::string folder = "/media/photos/" + std::string(86, 'f');
  const std::string op = R"({"old_path":")" + folder + R"(/IMG_00001.JPG","new_path":")" + folder +
                         R"(/2024-01-02 030405.jpg","old_name":"IMG_00001.JPG","new_name":"2024-01-02 030405.jpg",)"
                         R"("date_taken":"2024-01-02 03:04:05","date_taken_source":"original",)"
                         R"("date_created":"2024-01-02 03:04:05","date_modified":"2024-01-02 03:04:05",)"
                         R"("time_source":"date_taken"})";
  auto batch = read_call_args(R"({"kind":"rename","operations": )" + array_of(100'000, op) + "}");
  ASSERT_TRUE(batch.has_value()) << batch.error().text;
  EXPECT_EQ(batch->object.at("operations").size(), 100'000u);

  // The bound still holds for such a text: numbers cost eight times their text.
  const std::string numbers = array_of(15'000'000, "1");
  auto refused = read_call_args(numbers);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Kind::TooLarge);
  EXPECT_EQ(refused.error().text, "the value would take more than " +
                                      std::to_string(json::parsed_bytes_bound(numbers.size()) / (1024 * 1024)) +
                                      " MiB in memory");
  EXPECT_GT(json::parsed_bytes_bound(numbers.size()), json::kMaxParsedBytes);
}

TEST(CallArgsBounds, FieldsGivenTwiceAreNotedOnlyDirectlyUnderATopLevelKey) {
  // Past a few keys an object is searched through an index; both ways must agree.
  std::string wide = R"({"config": {)";
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  wide += R"("k3": "again", "theme": "a", "theme": "b"}, "other": [{"x": 1, "x": 2}], "top": 1, "top": 2})";
  auto args = read_call_args(wide);
  ASSERT_TRUE(args.has_value()) << args.error().text;
  EXPECT_EQ(args->duplicates, (DuplicateFields{{"config", {"k3", "theme"}}}));
  const Json& config = args->object.at("config");
  // The first place of a key, its last value.
  EXPECT_EQ(config.size(), 41u);
  EXPECT_EQ(config.begin().key(), "k0");
  EXPECT_EQ(std::next(config.begin(), 3).key(), "k3");
  EXPECT_EQ(config.at("k3"), "again");
  EXPECT_EQ(config.at("theme"), "b");
  EXPECT_EQ(args->object.at("top"), 2);
  EXPECT_EQ(args->object.at("other").at(0).at("x"), 2);

  // Noted once, however often: the notes are not charged against the bound.
  std::string again = R"({"config": {"theme": 0)";
  for (int i = 0; i < 500'000; ++i) again += R"(, "theme": 0)";
  auto repeated = read_call_args(again + "}}");
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text;
  EXPECT_EQ(repeated->duplicates, (DuplicateFields{{"config", {"theme"}}}));
}

TEST(ConfigTextBounds, TooDeepOrTooLargeGivesTheDefaultsAndOtherwiseReads) {
  const std::string deep_unknown = R"({"theme": "mudan", "extra": )";
  // An unknown key is ignored when it stays within the bounds.
  auto within = parse_config_text(deep_unknown + nested_arrays(63) + "}");
  ASSERT_TRUE(within.has_value());
  EXPECT_EQ(within->theme, "mudan");
  EXPECT_FALSE(parse_config_text(deep_unknown + nested_arrays(64) + "}").has_value());
  EXPECT_FALSE(parse_config_text(std::string(5 << 20, '[')).has_value());
  EXPECT_FALSE(parse_config_text(deep_unknown + array_of(3'000'000, "{}") + "}").has_value());
  // A known key given twice makes the file malformed; an unknown one does not.
  EXPECT_FALSE(parse_config_text(R"({"theme": "mudan", "theme": "mudan"})").has_value());
  auto unknown_twice = parse_config_text(R"({"theme": "mudan", "extra": 1, "extra": 2})");
  ASSERT_TRUE(unknown_twice.has_value());
  EXPECT_EQ(unknown_twice->theme, "mudan");
}

}  // namespace
}  // namespace tidelark
