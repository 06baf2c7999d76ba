// The bounded reader against the library's parser: on every text, the same
// value (number kinds included) or both refuse, with the library's words.

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/json_read.hpp"
#include "support/json_same.hpp"

namespace tidelark::json {
namespace {

using Kind = ParseFault::Kind;

// Fails the test where the two parsers disagree on `text`.
void expect_agreement(const std::string& text) {
  SCOPED_TRACE(testing::PrintToString(text.substr(0, 200)));
  auto ours = parse_bounded(text);
  Json theirs;
  std::string their_fault;
  try {
    theirs = Json::parse(text);
  } catch (const Json::exception& e) {
    std::string_view what = e.what();
    their_fault = std::string(what.substr(what.find("] ") + 2));
  }
  // The library takes a NUL byte for the end of the text and ignores the
  // rest; here the rest is refused.
  if (their_fault.empty() && text.find('\0') != std::string::npos) {
    ASSERT_FALSE(ours.has_value());
    EXPECT_EQ(ours.error().text, "the text goes on after a NUL character");
  } else if (!their_fault.empty()) {
    ASSERT_FALSE(ours.has_value()) << "read what the library refuses: " << dump(*ours);
    // Nesting too deep is found where it starts, before a fault further on.
    if (ours.error().kind == Kind::TooDeep) return;
    EXPECT_EQ(ours.error().kind, Kind::Syntax);
    EXPECT_EQ(ours.error().text, their_fault);
  } else if (!ours) {
    // Only the bounds may refuse what the library reads.
    ASSERT_EQ(ours.error().kind, Kind::TooDeep) << ours.error().text;
    EXPECT_GT(test::json_depth(theirs), kMaxDepth);
  } else {
    EXPECT_TRUE(test::same_json(*ours, theirs)) << dump(*ours) << " vs " << dump(theirs);
  }
}

TEST(JsonParse, AgreesWithTheLibraryOnTrickyTexts) {
  const std::string texts[] = {
      // Literals, white space, what may surround a value.
      "null", "true", "false", "nul", "truex", "True", "", " ", " \t\r\n[ ]\n", "[\f]", "[\v]", "\xEF\xBB\xBF{}",
      "\xEF\xBB\xBF", "\xEF\xBB{}", " \xEF\xBB\xBF{}", "{} {}", "{}x", std::string("[1]\0", 4), std::string("[\0]", 3),
      // Numbers: the kind the library stores, and its limits.
      "0", "-0", "-0.0", "0.0", "1", "-1", "01", "-01", "1.", ".5", "+1", "-", "--1", "0x1", "1e", "1e+", "1E2", "1e-2",
      "1.5E+3", "12345678901234567890", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "9223372036854775808", "1e308", "1e309", "-1e400", "1e-400", "-1e-400", "4.9e-324",
      "2.2250738585072011e-308", "0.1", "1e99999999999999999999", "1e-99999999999999999999", "0e99999999",
      "0.000000000000000000000000000001e-300", "123456789012345678901234567890123456789e-30", "[1,2.5,-3]", "[1 2]",
      // Strings: escapes, surrogates, control characters, UTF-8.
      R"("")", R"("a\"b\\c\/d\be\ff\ng\rh\ti")", R"("\u0000")", R"("\u00e9\u20AC")", R"("\ud83d\ude00")", R"("\ud83d")",
      R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ude00")", R"("\u12")", R"("\u12g4")", R"("\x")", R"("\)", "\"a",
      "\"\x01\"", "\"\x1f\"", "\"\x7f\"", "\"\t\"", "\"\xC3\xA9\"", "\"\xE2\x82\xAC\"", "\"\xF0\x9F\x98\x80\"",
      "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xE0\x80\x80\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xED\x9F\xBF\"",
      "\"\xF0\x8F\xBF\xBF\"", "\"\xF4\x8F\xBF\xBF\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"",
      "\"\x80\"", "\"\xC3\"", "\"\xE2\x82\"", "\"\xF0\x9F\x98\"", "\xC3\xA9",
      // Containers.
      "[", "]", "[,]", "[1,]", "[,1]", "{", "}", "{,}", R"({"a":1,})", R"({"a" 1})", R"({"a":})", "{1:2}",
      R"({"a":1 "b":2})", R"({"a":[{"b":{}}],"c":[]})", R"({"a":1,"b":2,"a":3})", R"({"": ""})",
      R"([[[[[[[[[[]]]]]]]]]])", R"([[[[[[[[[[]]]]]]]]])", R"({"a":{"a":{"a":{"a":1}}})",
      std::string(64, '[') + std::string(64, ']'), std::string(65, '[') + std::string(65, ']'),
      std::string(65, '[') + "x"};
  for (const auto& text : texts) expect_agreement(text);
}

// The library's words quote what it read last: for a string never closed,
// the rest of the text, megabytes of it. A long token at fault, or a fault
// in a long text, is told by its place alone.
TEST(JsonParse, AFaultIsToldWithoutQuotingMegabytes) {
  const std::string long_run(100'000, '1');
  const std::string long_text(2 << 20, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"[\"" + long_run, "parse error at byte 2: not JSON from there"},
      {"[0, " + long_run + "e400]", "parse error at byte 5: not JSON from there"},
      {"[\"" + long_text + "\" x]",
       "parse error at byte " + std::to_string(long_text.size() + 5) + ": not JSON from there"},
  };
  for (const auto& [text, fault] : cases) {
    auto parsed = parse_bounded(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, Kind::Syntax);
    EXPECT_EQ(parsed.error().text, fault);
  }
}

// Random values written by the library (with and without indent), then the
// same texts with one byte changed, removed or added.
TEST(JsonParse, AgreesWithTheLibraryOnRandomTexts) {
  std::mt19937 random(20240102);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string pieces[] = {"a",    "\xC3\xA9", "\xF0\x9F\x98\x80", "\"", "\\", "/", "\x01", "\n",
                                "\x7f", " ",        "\xED\x9F\xBF",     "0"};
  std::function<Json(int)> make = [&](int depth) -> Json {
    switch (pick(depth > 4 ? 6 : 8)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        // Within int64: 2e9 * 4e9 is 8e18.
        return static_cast<std::int64_t>(random()) -
               static_cast<std::int64_t>(random() % 2'000'000'000) * 4'000'000'000;
      case 3:
        return static_cast<std::uint64_t>(random()) << pick(33);
      case 4:
        return std::ldexp(static_cast<double>(random()) - 2e9, pick(200) - 100);
      case 5: {
        std::string text;
        for (int i = pick(6); i > 0; --i) text += pieces[pick(std::size(pieces))];
        return text;
      }
      case 6: {
        Json list = Json::array();
        for (int i = pick(5); i > 0; --i) list.push_back(make(depth + 1));
        return list;
      }
      default: {
        Json record = Json::object();
        for (int i = pick(5); i > 0; --i) record[pieces[pick(std::size(pieces))] + "k"] = make(depth + 1);
        return record;
      }
    }
  };
  const std::string bytes = "{}[],:\"\\ 0-.eE+tfnu\x80\xC3\xFF";
  for (int round = 0; round < 2000; ++round) {
    std::string text = make(0).dump(pick(3) - 1);
    expect_agreement(text);
    if (text.empty()) continue;
    auto at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
    char byte = bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))];
    switch (pick(3)) {
      case 0:
        text[at] = byte;
        break;
      case 1:
        text.erase(at, 1);
        break;
      default:
        text.insert(at, 1, byte);
    }
    expect_agreement(text);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tidelark::json
