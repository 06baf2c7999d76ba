// Time texts, calendar arithmetic and the local zone.

#include <gtest/gtest.h>

#include <ctime>

#include "unit/utils/media_builders.hpp"
#include "utils/date_time.hpp"

namespace tidelark {
namespace {

// Turns a missing value into a word that no formatted time can equal, so both outcomes compare as
// text.
std::string text_of(const std::optional<LocalDateTime>& t) { return t ? format_time_text(*t) : "nothing"; }

TEST(TimeText, FormatAndParse) {
  EXPECT_EQ(format_time_text({2024, 1, 2, 3, 4, 5}), "2024-01-02 03:04:05");
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(format_time_text({7, 12, 31, 23, 59, 59}), "0007-12-31 23:59:59");
  EXPECT_EQ(text_of(parse_time_text("2024-01-02 03:04:05")), "2024-01-02 03:04:05");
  EXPECT_EQ(text_of(parse_time_text("2024-02-29 00:00:00")), "2024-02-29 00:00:00");
  // The parser accepts exactly one form. Single digits, other separators, a trailing space and a
  // missing time are refused, and so are dates and hours that do not exist.
  for (const char* bad : {"2024-1-02 03:04:05", "2024-01-02T03:04:05", "2024-02-30 00:00:00", "2023-02-29 00:00:00",
                          "2024-01-02 24:00:00", "2024-01-02 03:04:05 ", "2024:01:02 03:04:05", "", "2024-01-02"}) {
    EXPECT_EQ(text_of(parse_time_text(bad)), "nothing") << bad;
  }
}

// The step shares no factor with the length of a day, so the time of day keeps shifting. ASSERT
// stops at the first difference instead of reporting thousands.
TEST(CalendarArithmetic, AgreesWithTheCLibrary) {
  // Every 7 hours 13 minutes 7 seconds from 1900 to 2100, both ways.
  for (std::int64_t t = -2208988800; t < 4102444800; t += 25987) {
    std::time_t instant = static_cast<std::time_t>(t);
    std::tm utc{};
    ASSERT_NE(gmtime_r(&instant, &utc), nullptr);
    auto ours = utc_date_time(t);
    ASSERT_TRUE(ours.has_value()) << t;
    ASSERT_EQ(ours->year, utc.tm_year + 1900) << t;
    ASSERT_EQ(ours->month, utc.tm_mon + 1) << t;
    ASSERT_EQ(ours->day, utc.tm_mday) << t;
    ASSERT_EQ(ours->hour * 3600 + ours->minute * 60 + ours->second, utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec)
        << t;
    // The way back must give the same second, also for the negative values before 1970.
    ASSERT_EQ(unix_seconds_of(*ours), t);
  }
}

TEST(CalendarArithmetic, Edges) {
  EXPECT_EQ(text_of(utc_date_time(0)), "1970-01-01 00:00:00");
  // Division must round down here: second -1 belongs to the day before, at 86399 seconds, and not
  // to day 0.
  EXPECT_EQ(text_of(utc_date_time(-1)), "1969-12-31 23:59:59");
  // 2000 is a leap year because 400 divides it; 1900, checked below, is not.
  EXPECT_EQ(text_of(utc_date_time(951782400)), "2000-02-29 00:00:00");
  EXPECT_EQ(text_of(utc_date_time(253402300799)), "9999-12-31 23:59:59");
  EXPECT_EQ(text_of(utc_date_time(253402300800)), "nothing");  // year 10000
  // The extreme values must be turned down without overflowing on the way.
  EXPECT_EQ(text_of(utc_date_time(INT64_MAX)), "nothing");
  EXPECT_EQ(text_of(utc_date_time(INT64_MIN)), "nothing");
  EXPECT_TRUE(is_valid_date_time({0, 2, 29, 0, 0, 0}));  // year 0 is a leap year
  EXPECT_FALSE(is_valid_date_time({1900, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(is_valid_date_time({10000, 1, 1, 0, 0, 0}));
}

TEST(LocalZone, ConversionFollowsTz) {
  struct Case {
    std::string zone;
    std::int64_t instant;
    std::string expected;
  };
  // The first New York case is 12:00 UTC in July, four hours ahead of local time; in January it is
  // five. The last two share one instant and show that the year limit applies to the local year.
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
    // Built anew for each case, so the zone is in place before the conversion runs.
    test::ScopedZone zone(c.zone);
    EXPECT_EQ(text_of(local_date_time(c.instant)), c.expected) << c.zone << " " << c.instant;
  }
}

}  // namespace
}  // namespace tidelark
