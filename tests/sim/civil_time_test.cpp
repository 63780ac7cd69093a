/*
 * Checks the conversion between civil time text and a count of seconds in both directions, the
 * texts the parser must turn down, and the numbering of weekdays.
 */
#include "sim/civil_time.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(CivilTimeTest, RoundTripsAcrossLeapDaysAndYearEnds) {
  for (const char* text : {"2024-02-29 23:59", "2027-12-31 23:45", "2028-01-01 00:00",
                           "1999-03-01 12:30", "2100-02-28 06:00"}) {
    SCOPED_TRACE(text);
    const auto seconds = ParseCivil(text);
    ASSERT_TRUE(seconds);
    const CivilTime t = CivilFromSeconds(*seconds);
    char back[32];
    std::snprintf(back, sizeof back, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute);
    EXPECT_STREQ(back, text);
  }
  EXPECT_EQ(*ParseCivil("2028-01-01 00:00") - *ParseCivil("2027-12-31 23:45"), 900);
}

// Seconds may be left out and then count as 0, but a missing time of day or one trailing character
// makes the whole text fail.
TEST(CivilTimeTest, RejectsTimesThatDoNotExist) {
  for (const char* text : {"2027-02-29 10:00", "2027-13-01 00:00", "2027-01-01 24:00",
                           "2027-01-01", "2027-01-01 10:00x", "yesterday"}) {
    EXPECT_FALSE(ParseCivil(text)) << text;
  }
  EXPECT_EQ(*ParseCivil("2027-01-01 10:00:30") - *ParseCivil("2027-01-01 10:00"), 30);
}

// Monday is 0, so Sunday is 6.
TEST(CivilTimeTest, KnowsTheWeekday) {
  EXPECT_EQ(Weekday(*ParseCivil("2027-01-01 12:00")), 4);  // a Friday
  EXPECT_EQ(Weekday(*ParseCivil("2027-01-03 00:00")), 6);
}

}  // namespace
}  // namespace sim
