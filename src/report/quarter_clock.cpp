#include "report/quarter_clock.h"

#include <cstdint>
#include <vector>

#include "platform/date.h"
#include "report/iso_time_writer.h"
#include "store/month_file_format.h"

namespace {

// A wall time counted as if it were UTC; the zone's offset turns it into an instant.
time_t WallSeconds(MonthIndex month, int day, int minuteOfDay) {
  const int64_t days = platform::DaysFromCivil(month / 12, month % 12 + 1, day);
  return static_cast<time_t>(days * 86400 + minuteOfDay * 60);
}

// localtime_r, unlike mktime, does not read the zone again on every call.
long OffsetAt(time_t instant) {
  std::tm tm{};
  localtime_r(&instant, &tm);
  return tm.tm_gmtoff;
}

// Every instant whose local wall time is wall, earliest first: one as a rule,
// two in the repeated autumn hour, none in the skipped spring hour. Zones
// change their offset at most once within a day either side of a moment.
std::vector<time_t> InstantsOf(time_t wall, long& offsetBefore) {
  offsetBefore = OffsetAt(wall - 86400);
  const long offsetAfter = OffsetAt(wall + 86400);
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

time_t MidnightStarting(MonthIndex month) {
  long offsetBefore = 0;
  const time_t wall = WallSeconds(month, 1, 0);
  const std::vector<time_t> instants = InstantsOf(wall, offsetBefore);
  return instants.empty() ? wall - offsetBefore : instants.front();
}

}  // namespace

TQuarterClock::TQuarterClock(MonthIndex month) : month_(month) {
  tzset();
}

int TQuarterClock::DaysInMonth(MonthIndex month) {
  return ::DaysInMonth(month);
}

std::optional<time_t> TQuarterClock::StartOf(MinuteOfMonth minute) {
  const int day = minute / 1440;
  if (day < 1 || day > DaysInMonth(month_)) return std::nullopt;
  const time_t wall = WallSeconds(month_, day, minute % 1440);
  const TDayOffset& offset = DayOffset(day);
  if (offset.Steady) return wall - offset.Offset;
  long offsetBefore = 0;
  const std::vector<time_t> instants = InstantsOf(wall, offsetBefore);
  // A stamp inside the hour the spring change skips: the regulator's clock
  // was not put forward yet, so its time still counts in the old offset.
  if (instants.empty()) return wall - offsetBefore;
  const bool repeated = !seen_.insert(minute).second;
  return repeated ? instants.back() : instants.front();
}

// InstantsOf looks a day either side of each wall time; where the offset is
// one and the same from a day before the day to a day after it, it finds that
// offset for every stamp of the day, so the day asks the zone only twice.
const TQuarterClock::TDayOffset& TQuarterClock::DayOffset(int day) {
  TDayOffset& known = days_[day];
  if (known.Known) return known;
  const time_t midnight = WallSeconds(month_, day, 0);
  const long before = OffsetAt(midnight - 86400);
  known.Known = true;
  known.Steady = before == OffsetAt(midnight + 2 * 86400 - 60);
  known.Offset = before;
  return known;
}

time_t TQuarterClock::WallTimeAt(time_t instant) {
  return instant + OffsetAt(instant);
}

time_t TQuarterClock::WallMidnight(MonthIndex month, int day) {
  return WallSeconds(month, day, 0);
}

long TQuarterClock::QuartersInMonth(MonthIndex month) {
  return static_cast<long>((MidnightStarting(month + 1) - MidnightStarting(month)) / kQuarterSeconds);
}

std::string IsoTime(time_t instant, bool utc) {
  char text[kIsoTimeRoom];
  return std::string(text, WriteIsoTime(BrokenDownTime(instant, utc), utc, text));
}
