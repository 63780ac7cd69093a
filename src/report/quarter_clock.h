#pragma once
// The regulator stamps its quarter hours with its own wall clock, which keeps
// local time and knows nothing of UTC. This turns those stamps back into
// instants in the system's time zone (TZ honoured), one month at a time.

#include <array>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "store/month_types.h"

class TQuarterClock {
 public:
  explicit TQuarterClock(MonthIndex month);

  // The instant a quarter hour stamped minute begins, or nothing for a filler
  // or a day the month does not have. Call it in the order the records are
  // stored: a wall time that the autumn change repeats is taken as the first
  // pass through that hour the first time it is seen, and as the second
  // pass when it comes again.
  std::optional<time_t> StartOf(MinuteOfMonth minute);

  // How many quarter hours the calendar month really has here: the hour the
  // spring change skips holds none, the hour the autumn change repeats holds
  // twice as many.
  static long QuartersInMonth(MonthIndex month);
  static int DaysInMonth(MonthIndex month);

  // The local wall clock at instant, in seconds from 1970-01-01 00:00 counted
  // as if they were UTC: the inverse of StartOf, by the same offset. The
  // fields of localtime_r are not that inverse where the zone counts leap
  // seconds: there they read the instants StartOf gives that many seconds
  // early, the first quarter hour of a day on the day before.
  static time_t WallTimeAt(time_t instant);
  // The wall seconds of 00:00 on day of month; day may run past the month.
  static time_t WallMidnight(MonthIndex month, int day);

 private:
  struct TDayOffset {
    bool Known = false;
    // One offset holds for every stamp of the day: no change near it.
    bool Steady = false;
    long Offset = 0;
  };
  const TDayOffset& DayOffset(int day);

  MonthIndex month_;
  std::array<TDayOffset, 32> days_{};
  // The stamps seen so far on days near a change of offset.
  std::set<MinuteOfMonth> seen_;
};

inline constexpr time_t kQuarterSeconds = 900;

// "2027-03-01T00:15:00+01:00" in local time, or "2027-02-28T23:15:00Z" in UTC.
std::string IsoTime(time_t instant, bool utc);
