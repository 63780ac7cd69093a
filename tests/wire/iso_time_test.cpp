#include "wire/iso_time.h"

#include <gtest/gtest.h>

namespace {

TEST(CollectIsoTime, ReadsTheFeedsTimesIntoInstants) {
  struct Case {
    const char* text;
    int64_t epoch;
    const char* monthOfQuarter;
  } cases[] = {
      {"2027-03-01T00:15:00+01:00", 1803856500, "2027-03-01"},
      // The quarter hour that ends at midnight of the 1st is the last of the month before.
      {"2027-04-01T00:00:00+02:00", 1806530400, "2027-03-01"},
      {"2028-01-01T00:00:00+01:00", 1830294000, "2027-12-01"},
      {"2027-02-28T23:15:00Z", 1803856500, "2027-02-01"},
      {"2027-06-30T20:00:00-05:30", 1814405400, "2027-06-01"},
      {"2028-02-29T12:00:00Z", 1835438400, "2028-02-01"},
  };
  for (const Case& c : cases) {
    const std::optional<TIsoTime> t = ParseIsoTime(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->Epoch, c.epoch) << c.text;
    EXPECT_EQ(WallMonthBefore(*t, 900), c.monthOfQuarter) << c.text;
  }
  for (const char* bad :
       {"2027-02-29T00:00:00Z", "2027-13-01T00:00:00Z", "2027-03-01T24:00:00Z",
        "2027-03-01T00:15:00", "2027-03-01T00:15:00+1:00", "2027-03-01T00:15:00Zx",
        "2027-03-01T00:15:00+15:00", "1969-12-31T23:45:00Z", ""}) {
    EXPECT_FALSE(ParseIsoTime(bad)) << bad;
  }
}

}  // namespace
