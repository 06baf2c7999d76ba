// Time texts, calendar arithmetic and the local zone.

#include <gtest/gtest.h>

#include <ctime>

#include "platform/local_time.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/date_time.hpp"

namespace tidelark {
namespace {

// Turns a missing time into a word, so one column of expected strings covers both results and a
// failure prints readable text.
std::string text_of(const std::optional<LocalDateTime>& t) { return t ? format_time_text(*t) : "nothing"; }

TEST(TimeText, FormatAndParse) {
  EXPECT_EQ(format_time_text({2024, 1, 2, 3, 4, 5}), "2024-01-02 03:04:05");
  EXPECT_EQ(format_time_text({7, 12, 31, 23, 59, 59}), "0007-12-31 23:59:59");
  EXPECT_EQ(text_of(parse_time_text("2024-01-02 03:04:05")), "2024-01-02 03:04:05");
  EXPECT_EQ(text_of(parse_time_text("2024-02-29 00:00:00")), "2024-02-29 00:00:00");
  // Each text breaks one rule: two-digit fields, the space between date and time, days the month
  // has, hours up to 23, nothing after the seconds, dashes in the date, and both halves present.
  for (const char* bad : {"2024-1-02 03:04:05", "2024-01-02T03:04:05", "2024-02-30 00:00:00", "2023-02-29 00:00:00",
                          "2024-01-02 24:00:00", "2024-01-02 03:04:05 ", "2024:01:02 03:04:05", "", "2024-01-02"}) {
    EXPECT_EQ(text_of(parse_time_text(bad)), "nothing") << bad;
  }
}

// Every field, the year below 1000 and above 9999 included: the fixed texts
// pad the year to four digits, a date_format writes it as it is.
TEST(TimeText, FixedTextsAndDateFormats) {
  struct Case {
    LocalDateTime time;
    const char* text;
    const char* stem;
    const char* formatted;  // by "YYYY.MM.DD HH:mm:ss"
  };
  const Case cases[] = {
      {{2024, 1, 2, 3, 4, 5}, "2024-01-02 03:04:05", "2024-01-02 030405", "2024.01.02 03:04:05"},
      {{987, 12, 31, 23, 59, 59}, "0987-12-31 23:59:59", "0987-12-31 235959", "987.12.31 23:59:59"},
      {{0, 1, 1, 0, 0, 0}, "0000-01-01 00:00:00", "0000-01-01 000000", "0.01.01 00:00:00"},
      {{10000, 1, 1, 0, 0, 0}, "10000-01-01 00:00:00", "10000-01-01 000000", "10000.01.01 00:00:00"},
      {{-1, 11, 30, 0, 0, 0}, "-0001-11-30 00:00:00", "-0001-11-30 000000", "-1.11.30 00:00:00"},
  };
  const DateFormat format("YYYY.MM.DD HH:mm:ss");
  for (const auto& c : cases) {
    EXPECT_EQ(format_time_text(c.time), c.text);
    EXPECT_EQ(format_stem_text(c.time), c.stem);
    EXPECT_EQ(format.format(c.time), c.formatted);
  }
}

TEST(TimeText, DateFormatTokens) {
  // Each field has a different value, so a token that picks the wrong field shows up in the
  // output.
  const LocalDateTime t{2024, 1, 2, 3, 4, 5};
  const std::pair<const char*, const char*> cases[] = {
      {"", "2024-01-02 030405"},
      {"YYYY-MM-DD HHmmss", "2024-01-02 030405"},
      {"YYYYY MMM照片 yyyy_DDHHmmss s", "2024Y 01M照片 yyyy_02030405 s"},
      {"YYYYYYYY", "20242024"},
      {"YYY", "YYY"},
      {"no tokens", "no tokens"},
      {"MMDDss", "010205"},
  };
  // Tokens match from left to right and leftovers stay literal: "YYYYY" gives "2024" and a plain
  // "Y", "MMM" gives "01" and "M", while "yyyy" and a lone "s" are no tokens. An empty pattern
  // falls back to the form "2024-01-02 030405".
  for (const auto& [pattern, expected] : cases) {
    const DateFormat format(pattern);
    EXPECT_EQ(format.format(t), expected) << pattern;
    // Starts with text in the string to show that append_to adds to it rather than replacing it.
    std::string out = "x";
    format.append_to(out, t);
    EXPECT_EQ(out, std::string("x") + expected) << pattern;
  }
}

// One parser, two answers to fields that do not exist in the calendar.
TEST(TimeText, OutOfRangeFieldsAreRefusedOrRolledOver) {
  // Writes the year without padding, which is why year -1 appears as "-1-11-30" in the table.
  const DateFormat any_year("YYYY-MM-DD HH:mm:ss");
  struct Case {
    const char* text;
    const char* refused;  // parse_time_text(text)
    const char* rolled;   // with OutOfRange::RollOver
  };
  // Rolling over carries each excess upward: February 30 of 2024 is March 1, and 25 hours more
  // make it March 2, 01:00. Month 0 is the December before and day 0 the last day of the month
  // before, so all zeros land on November 30 of year -1. Text of the wrong shape is refused in
  // both modes.
  const Case cases[] = {
      {"2024-01-02 03:04:05", "2024-01-02 03:04:05", "2024-01-02 03:04:05"},
      {"2024-02-30 25:00:00", "nothing", "2024-03-02 01:00:00"},
      {"2023-13-01 00:61:61", "nothing", "2024-01-01 01:02:01"},
      {"2023-02-29 00:00:00", "nothing", "2023-03-01 00:00:00"},
      {"2024-03-00 00:00:00", "nothing", "2024-02-29 00:00:00"},
      {"0000-00-00 00:00:00", "nothing", "-1-11-30 00:00:00"},
      {"9999-12-31 23:59:60", "nothing", "10000-01-01 00:00:00"},
      {"2024:01:02 03:04:05", "nothing", "nothing"},
      {"2024-01-02 03:04:0x", "nothing", "nothing"},
      {" 2024-01-02 03:04:05", "nothing", "nothing"},
  };
  for (const auto& c : cases) {
    auto refused = parse_time_text(c.text);
    auto rolled = parse_time_text(c.text, OutOfRange::RollOver);
    EXPECT_EQ(refused ? any_year.format(*refused) : "nothing", c.refused) << c.text;
    EXPECT_EQ(rolled ? any_year.format(*rolled) : "nothing", c.rolled) << c.text;
  }
}

TEST(CalendarArithmetic, OutOfRangeFieldsCountOn) {
  // Left is the time as written, right the same instant with its fields in range. In the fourth
  // pair 24 hours reach January 2, then 60 minutes and 60 seconds make it 01:01:00.
  const std::pair<LocalDateTime, LocalDateTime> same[] = {
      {{2023, 13, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}},         {{2024, 0, 1, 0, 0, 0}, {2023, 12, 1, 0, 0, 0}},
      {{2024, 3, 0, 0, 0, 0}, {2024, 2, 29, 0, 0, 0}},         {{2024, 1, 1, 24, 60, 60}, {2024, 1, 2, 1, 1, 0}},
      {{1970, 0, 31, 23, 59, 59}, {1969, 12, 31, 23, 59, 59}}, {{0, 0, 0, 0, 0, 0}, {-1, 11, 30, 0, 0, 0}},
  };
  for (const auto& [written, meant] : same) {
    EXPECT_EQ(unix_seconds_of(written), unix_seconds_of(meant)) << format_time_text(meant);
    EXPECT_EQ(rolled_over(written), meant) << format_time_text(meant);
  }
  // The pairs above only compare results with each other; this ties the count to the epoch.
  EXPECT_EQ(unix_seconds_of({1969, 12, 31, 23, 59, 59}), -1);
}

TEST(CalendarArithmetic, AgreesWithTheCLibrary) {
  // Every 7 hours 13 minutes 7 seconds from 1900 to 2100, both ways.
  for (std::int64_t t = -2208988800; t < 4102444800; t += 25987) {
    std::time_t instant = static_cast<std::time_t>(t);
    std::tm utc{};
    ASSERT_NE(gmtime_r(&instant, &utc), nullptr);
    auto ours = utc_date_time(t);
    ASSERT_TRUE(ours.has_value()) << t;
    // The C library counts years from 1900 and months from 0.
    ASSERT_EQ(ours->year, utc.tm_year + 1900) << t;
    ASSERT_EQ(ours->month, utc.tm_mon + 1) << t;
    ASSERT_EQ(ours->day, utc.tm_mday) << t;
    ASSERT_EQ(ours->hour * 3600 + ours->minute * 60 + ours->second, utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec)
        << t;
    ASSERT_EQ(unix_seconds_of(*ours), t);
  }
}

TEST(CalendarArithmetic, Edges) {
  EXPECT_EQ(text_of(utc_date_time(0)), "1970-01-01 00:00:00");
  // Instants before 1970 must round down to the earlier day; division that truncates toward zero
  // would pick the wrong one.
  EXPECT_EQ(text_of(utc_date_time(-1)), "1969-12-31 23:59:59");
  EXPECT_EQ(text_of(utc_date_time(951782400)), "2000-02-29 00:00:00");
  EXPECT_EQ(text_of(utc_date_time(253402300799)), "9999-12-31 23:59:59");
  EXPECT_EQ(text_of(utc_date_time(253402300800)), "nothing");  // year 10000
  EXPECT_EQ(text_of(utc_date_time(INT64_MAX)), "nothing");
  EXPECT_EQ(text_of(utc_date_time(INT64_MIN)), "nothing");
  EXPECT_TRUE(is_valid_date_time({0, 2, 29, 0, 0, 0}));  // year 0 is a leap year
  // 1900 divides by 100 but not by 400, so it has no February 29, unlike 2000 and year 0.
  EXPECT_FALSE(is_valid_date_time({1900, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(is_valid_date_time({10000, 1, 1, 0, 0, 0}));
}

TEST(LocalZone, ConversionFollowsTz) {
  struct Case {
    std::string zone;
    std::int64_t instant;
    std::string expected;
  };
  // New York is 4 hours behind UTC in July and 5 in January, and Kolkata's offset has a half hour.
  // The last two rows share one instant: the year limit applies to the local time, so only
  // Shanghai, already in year 10000, gets nothing.
  const std::vector<Case> cases = {
      {"UTC", 0, "1970-01-01 00:00:00"},
      {"Asia/Shanghai", 0, "1970-01-01 08:00:00"},
      {"America/New_York", 1688212800, "2023-07-01 08:00:00"},  // daylight time
      {"America/New_York", 1672574400, "2023-01-01 07:00:00"},
      {"Asia/Kolkata", 1700000000, "2023-11-15 03:43:20"},
      {"America/New_York", 253402300799, "9999-12-31 18:59:59"},
      {"Asia/Shanghai", 253402300799, "nothing"},  // year 10000 there
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the earlier TZ is back before the next case.
    test::ScopedZone zone(c.zone);
    EXPECT_EQ(text_of(local_date_time(c.instant)), c.expected) << c.zone << " " << c.instant;
  }
}

// Zone rules that count leap seconds show 23:59:60; the texts have no room
// for it, so the time shows the second before.
TEST(LocalZone, LeapSecondShowsAsTheSecondBefore) {
  test::ScopedZone zone("right/UTC");
  constexpr std::int64_t kLeapSecond = 1483228826;  // 2016-12-31 23:59:60 in right/UTC
  auto civil = platform::local_civil_time(kLeapSecond);
  // Without such rules the same number means 26 seconds past midnight on 2017-01-01, so the second
  // is not 60 and the test is skipped rather than failed.
  if (!civil || civil->second != 60) GTEST_SKIP() << "this system has no zone rules with leap seconds (right/UTC)";
  EXPECT_EQ(text_of(local_date_time(kLeapSecond)), "2016-12-31 23:59:59");
  // The next instant is midnight, so only the leap second itself is moved back.
  EXPECT_EQ(text_of(local_date_time(kLeapSecond + 1)), "2017-01-01 00:00:00");
}

}  // namespace
}  // namespace tidelark
