#pragma once
// The regulator stamps its quarter hours with its own wall clock, which knows
// nothing of UTC. Some regulators follow the local zone's daylight saving,
// many keep standard time all year. This turns their stamps back into
// instants in the system's time zone (TZ honoured), one month at a time.

#include <array>
#include <ctime>
#include <optional>
#include <vector>

#include "store/month_types.h"

inline constexpr time_t kQuarterSeconds = 900;

// How a regulator's clock keeps time; Unknown leaves it to the records.
enum class TClockKind : uint8_t { Unknown, Local, Standard };

// What reading one stamp gave.
struct TStampReading {
  enum TKind : uint8_t {
    Filler,    // day 0 or a day the month does not have: no measurement
    Placed,    // Start holds the instant the quarter hour begins
    Unplaced,  // a measurement whose time cannot be told (a stamp out of order, say)
  };
  TKind Kind = Filler;
  time_t Start = 0;
};

class TQuarterClock {
 public:
  explicit TQuarterClock(MonthIndex month);

  // Reads one stamp, in the order the records are stored. Every placed
  // quarter hour begins after the one before it: a wall time the autumn
  // change repeats is its first pass the first time and its second pass
  // after that, and a stamp no later than the one before is not placed.
  TStampReading Read(MinuteOfMonth minute, TClockKind kind);

  // Whether a local clock cannot show this stamp: it lies in the hour the
  // spring change skips.
  bool InSpringGap(MinuteOfMonth minute) const;

  // How many quarter hours the calendar month really has here for a clock
  // of kind: a local clock's month loses the hour the spring change skips
  // and gains the hour the autumn change repeats; a standard-time clock's
  // days all have 96.
  static long QuartersInMonth(MonthIndex month, TClockKind kind = TClockKind::Local);
  static int DaysInMonth(MonthIndex month);
  // The instant the month's first quarter hour begins on a clock of kind.
  static time_t MonthStart(MonthIndex month, TClockKind kind);
  // The instant a local clock's day of month begins; day may run past the month.
  static time_t LocalMidnight(MonthIndex month, int day);

  // The local wall clock at instant, in seconds from 1970-01-01 00:00 counted
  // as if they were UTC: the inverse of Read for a local clock. It is read
  // off the zone's broken-down time, so that a zone counting leap seconds
  // gives whole quarter hours like any other.
  static time_t WallTimeAt(time_t instant);
  // The same for a clock that keeps the zone's standard time all year.
  static time_t StandardWallTimeAt(time_t instant);
  // The instant in seconds since 1970-01-01 00:00 UTC counted as UTC texts
  // and databases count them, without leap seconds: the instant itself
  // except in a zone that counts leap seconds.
  static time_t UtcSeconds(time_t instant);
  // Its inverse: the instant of such seconds, as a time read from a UTC text.
  static time_t InstantOfUtcSeconds(time_t utc);
  // The wall seconds of 00:00 on day of month; day may run past the month.
  static time_t WallMidnight(MonthIndex month, int day);

 private:
  std::vector<time_t> CandidatesOf(int day, time_t wall, TClockKind kind);

  MonthIndex month_;
  std::optional<time_t> last_;
  std::array<std::optional<long>, 32> standardOffsets_{};
};
