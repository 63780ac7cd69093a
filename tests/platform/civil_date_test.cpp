/*
 * Checks the conversion between calendar dates and day numbers counted from 1970-01-01, in both
 * directions. A table pins absolute values at chosen dates, and a walk through every day from year
 * 0 to the end of 5461 checks that consecutive numbers give consecutive dates and convert back.
 * Month lengths and day numbers outside their month are tested separately.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/date.h"

namespace {

using platform::CivilFromDays;
using platform::DaysFromCivil;
using platform::DaysInMonth;
using platform::TDate;

struct CivilCase {
  int Year, Month, Day;
  int64_t Days;  // since 1970-01-01
};

// The days of the calendar's corners, as the station has always counted them.
const CivilCase kCivilCases[] = {
    {1970, 1, 1, 0},      {1969, 12, 31, -1},    {1972, 2, 29, 789},     {1999, 12, 31, 10956},
    {2000, 2, 28, 11015}, {2000, 2, 29, 11016},  {2000, 3, 1, 11017},    {2000, 12, 31, 11322},
    {2024, 2, 29, 19782}, {2038, 1, 19, 24855},  {2099, 12, 31, 47481},  {2100, 2, 28, 47540},
    {2100, 3, 1, 47541},  {2400, 2, 29, 157113}, {2400, 12, 31, 157419}, {5461, 3, 31, 1275151},
    {0, 1, 1, -719528},   {0, 3, 1, -719468},
};

TEST(CivilDate, DaysOfTheCalendarsCorners) {
  for (const CivilCase& c : kCivilCases) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    EXPECT_EQ(DaysFromCivil(c.Year, c.Month, c.Day), c.Days);
    const TDate date = CivilFromDays(c.Days);
    EXPECT_EQ(date.Year, c.Year);
    EXPECT_EQ(date.Month, c.Month);
    EXPECT_EQ(date.Day, c.Day);
  }
}

TEST(CivilDate, EveryDayFollowsTheOneBeforeFromYearZeroToTheLastMonthIndex) {
  // Starts on the last day of year -1, so that 1 January of year 0 is itself checked as a step
  // into a new year.
  TDate before = CivilFromDays(DaysFromCivil(0, 1, 1) - 1);
  for (int64_t days = DaysFromCivil(0, 1, 1); days <= DaysFromCivil(5461, 12, 31); ++days) {
    const TDate date = CivilFromDays(days);
    const bool nextDay =
        date.Year == before.Year && date.Month == before.Month && date.Day == before.Day + 1;
    // A 29 February 2100 would pass as a next day, but the step to March then fails here because
    // DaysInMonth gives 28.
    const bool nextMonth = date.Year == before.Year && date.Month == before.Month + 1 &&
                           date.Day == 1 && before.Day == DaysInMonth(before.Year, before.Month);
    const bool nextYear = date.Year == before.Year + 1 && date.Month == 1 && date.Day == 1 &&
                          before.Month == 12 && before.Day == 31;
    // Stops at the first break; otherwise one error could be reported for almost two million days.
    ASSERT_TRUE(nextDay || nextMonth || nextYear)
        << days << ": " << date.Year << "-" << date.Month << "-" << date.Day;
    ASSERT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days);
    before = date;
  }
}

TEST(CivilDate, DaysInMonth) {
  // 1900 and 2100 divide by 100 but not by 400, so their February has 28 days; 2000 and 2400 have
  // 29.
  const struct {
    int Year, Month, Days;
  } cases[] = {{2000, 2, 29}, {2100, 2, 28}, {2400, 2, 29}, {1900, 2, 28},  {2024, 2, 29},
               {2023, 2, 28}, {1970, 1, 31}, {2027, 4, 30}, {2027, 11, 30}, {2099, 12, 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(DaysInMonth(c.Year, c.Month), c.Days) << c.Year << "-" << c.Month;
  }
}

TEST(CivilDate, ADayPastTheMonthRunsOnIntoTheNext) {
  EXPECT_EQ(DaysFromCivil(2024, 1, 32), DaysFromCivil(2024, 2, 1));
  // Day 0 is the day before the first, here 29 February of a leap year.
  EXPECT_EQ(DaysFromCivil(2024, 3, 0), DaysFromCivil(2024, 2, 29));
  EXPECT_EQ(DaysFromCivil(2099, 12, 32), DaysFromCivil(2100, 1, 1));
}

}  // namespace
