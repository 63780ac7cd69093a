#include "store/quarter_clock.h"

#include <cstdint>
#include <vector>

#include "platform/date.h"
#include "store/month_file_format.h"

namespace {

constexpr time_t kDaySeconds = 86400;
constexpr time_t kWeekSeconds = 7 * kDaySeconds;

// A wall time counted as if it were UTC; the zone's offset turns it into an instant.
time_t WallSeconds(MonthIndex month, int day, int minuteOfDay) {
  const int64_t days = platform::DaysFromCivil(month / 12, month % 12 + 1, day);
  return static_cast<time_t>(days * kDaySeconds + minuteOfDay * 60);
}

// The wall clock's lead over the instant, read off the broken-down time
// rather than tm_gmtoff: in a zone that counts leap seconds the two differ
// by the leap seconds so far. localtime_r, unlike mktime, does not read the
// zone again on every call.
long OffsetAt(time_t instant, bool* summer = nullptr) {
  std::tm tm{};
  localtime_r(&instant, &tm);
  if (summer != nullptr) *summer = tm.tm_isdst > 0;
  const time_t wall = static_cast<time_t>(
      platform::DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * kDaySeconds +
      tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  return static_cast<long>(wall - instant);
}

// The zone's offset without daylight saving near instant: its own offset
// where it is not summer time, else that of the nearest week before that
// is not; a zone in summer time all year is taken an hour ahead of its standard.
long StandardOffsetAt(time_t instant) {
  bool summer = false;
  const long offset = OffsetAt(instant, &summer);
  if (!summer) return offset;
  for (int week = 1; week <= 53; ++week) {
    const long before = OffsetAt(instant - week * kWeekSeconds, &summer);
    if (!summer) return before;
  }
  return offset - 3600;
}

// Every instant whose local wall time is wall, earliest first: one as a rule,
// two in the repeated autumn hour, none in the skipped spring hour. Zones
// change their offset at most once within a day either side of a moment.
std::vector<time_t> InstantsOf(time_t wall) {
  const long offsetBefore = OffsetAt(wall - kDaySeconds);
  const long offsetAfter = OffsetAt(wall + kDaySeconds);
  // Far from a change the one offset is all there is.
  if (offsetBefore == offsetAfter) return {wall - offsetBefore};
  std::vector<time_t> found;
  for (long offset : {offsetBefore, offsetAfter}) {
    const time_t t = wall - offset;
    if (OffsetAt(t) != offset) continue;
    if (found.empty() || found.front() != t) found.push_back(t);
  }
  if (found.size() == 2 && found[1] < found[0]) std::swap(found[0], found[1]);
  return found;
}

time_t StandardMidnight(MonthIndex month, int day) {
  const time_t wall = WallSeconds(month, day, 0);
  return wall - StandardOffsetAt(wall - kDaySeconds / 2);
}

}  // namespace

TQuarterClock::TQuarterClock(MonthIndex month) : month_(month) {
  tzset();
}

int TQuarterClock::DaysInMonth(MonthIndex month) {
  return ::DaysInMonth(month);
}

bool TQuarterClock::InSpringGap(MinuteOfMonth minute) const {
  const int day = minute / 1440;
  if (day < 1 || day > DaysInMonth(month_)) return false;
  return InstantsOf(WallSeconds(month_, day, minute % 1440)).empty();
}

TStampReading TQuarterClock::Read(MinuteOfMonth minute, TClockKind kind) {
  const int day = minute / 1440;
  if (day < 1 || day > DaysInMonth(month_)) return {};
  const time_t wall = WallSeconds(month_, day, minute % 1440);
  for (time_t start : CandidatesOf(day, wall, kind)) {
    if (last_ && start <= *last_) continue;
    last_ = start;
    return {TStampReading::Placed, start};
  }
  return {TStampReading::Unplaced, 0};
}

// A standard-time clock's offset is the same all day; it is looked up once a day.
std::vector<time_t> TQuarterClock::CandidatesOf(int day, time_t wall, TClockKind kind) {
  if (kind != TClockKind::Standard) return InstantsOf(wall);
  std::optional<long>& offset = standardOffsets_[day];
  if (!offset) offset = StandardOffsetAt(WallSeconds(month_, day, 0) - kDaySeconds / 2);
  return {wall - *offset};
}

time_t TQuarterClock::WallTimeAt(time_t instant) {
  return instant + OffsetAt(instant);
}

time_t TQuarterClock::StandardWallTimeAt(time_t instant) {
  return instant + StandardOffsetAt(instant);
}

// gmtime_r reads the zone's leap seconds as localtime_r does.
time_t TQuarterClock::UtcSeconds(time_t instant) {
  std::tm tm{};
  gmtime_r(&instant, &tm);
  return static_cast<time_t>(platform::DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) *
                                 kDaySeconds +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// The leap seconds counted so far differ between utc and its instant by
// one at most, near a leap second: a second step finds that one.
time_t TQuarterClock::InstantOfUtcSeconds(time_t utc) {
  time_t instant = utc;
  for (int step = 0; step < 2; ++step) instant += utc - UtcSeconds(instant);
  return instant;
}

time_t TQuarterClock::WallMidnight(MonthIndex month, int day) {
  return WallSeconds(month, day, 0);
}

time_t TQuarterClock::LocalMidnight(MonthIndex month, int day) {
  const time_t wall = WallSeconds(month, day, 0);
  const std::vector<time_t> instants = InstantsOf(wall);
  // A zone whose spring change skips midnight begins that day at 01:00.
  return instants.empty() ? wall - OffsetAt(wall - kDaySeconds) : instants.front();
}

time_t TQuarterClock::MonthStart(MonthIndex month, TClockKind kind) {
  return kind == TClockKind::Standard ? StandardMidnight(month, 1) : LocalMidnight(month, 1);
}

long TQuarterClock::QuartersInMonth(MonthIndex month, TClockKind kind) {
  const auto next = static_cast<MonthIndex>(month + 1);
  return static_cast<long>((MonthStart(next, kind) - MonthStart(month, kind)) / kQuarterSeconds);
}
