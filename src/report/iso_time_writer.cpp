/*
 * Turns instants into ISO 8601 text while asking the C library as seldom as it can. Write
 * remembers one UTC day; LearnDayOf tests whether a single offset reproduces the library's answer
 * at both ends of it. If so, CivilTime works out each row by arithmetic, otherwise each row goes
 * through BrokenDownTime. Both ways end in WriteIsoTime, as IsoTime does, so the texts agree.
 */
#include "report/iso_time_writer.h"

#include <cstdio>

#include "platform/date.h"

namespace {

constexpr time_t kDaySeconds = 86400;

// Rounds down, not towards zero, so that instants before 1970 fall in the right day: -1 over 86400
// gives day -1, leaving CivilTime second 86399.
time_t FloorDiv(time_t a, time_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The broken-down time of wall seconds counted as if they were UTC.
std::tm CivilTime(time_t wall, long offset) {
  std::tm tm{};
  const time_t days = FloorDiv(wall, kDaySeconds);
  const long second = static_cast<long>(wall - days * kDaySeconds);
  const platform::TDate date = platform::CivilFromDays(days);
  tm.tm_year = date.Year - 1900;
  tm.tm_mon = date.Month - 1;
  tm.tm_mday = date.Day;
  tm.tm_hour = static_cast<int>(second / 3600);
  tm.tm_min = static_cast<int>(second / 60 % 60);
  tm.tm_sec = static_cast<int>(second % 60);
  tm.tm_gmtoff = offset;
  return tm;
}

// Compares just the fields CivilTime fills; weekday, day of the year and the summer time flag stay
// zero there and would never match.
bool SameTime(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
         a.tm_gmtoff == b.tm_gmtoff;
}

// Fills from the right, padding with zeros; value must not be negative, and digits beyond width
// are dropped.
char* Digits(long value, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

std::tm BrokenDownTime(time_t instant, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&instant, &tm);
  } else {
    localtime_r(&instant, &tm);
  }
  return tm;
}

char* WriteIsoTime(const std::tm& tm, bool utc, char* out) {
  const int year = tm.tm_year + 1900;
  // Years of other widths are rare enough for printf's own rules.
  if (year < 0 || year > 9999) {
    out += std::snprintf(out, kIsoTimeRoom, "%04d-%02d-%02dT%02d:%02d:%02d", year, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  } else {
    out = Digits(year, 4, out);
    *out++ = '-';
    out = Digits(tm.tm_mon + 1, 2, out);
    *out++ = '-';
    out = Digits(tm.tm_mday, 2, out);
    *out++ = 'T';
    out = Digits(tm.tm_hour, 2, out);
    *out++ = ':';
    out = Digits(tm.tm_min, 2, out);
    *out++ = ':';
    out = Digits(tm.tm_sec, 2, out);
  }
  if (utc) {
    *out++ = 'Z';
    return out;
  }
  const long offset = tm.tm_gmtoff;
  // The sign is written apart, so the magnitude is split: -12600 gives 210 minutes, hence
  // "-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  *out++ = offset < 0 ? '-' : '+';
  out = Digits(minutes / 60, 2, out);
  *out++ = ':';
  return Digits(minutes % 60, 2, out);
}

TIsoTimeWriter::TIsoTimeWriter(bool utc) : utc_(utc) {
  // POSIX does not require localtime_r to read the zone setting itself, as localtime does.
  tzset();
}

// A zone changes its offset at most once a day, so one offset at both ends
// of the day holds all through it.
void TIsoTimeWriter::LearnDayOf(time_t instant) {
  dayStart_ = FloorDiv(instant, kDaySeconds) * kDaySeconds;
  dayKnown_ = true;
  const std::tm first = BrokenDownTime(dayStart_, utc_);
  const std::tm last = BrokenDownTime(dayStart_ + kDaySeconds - 1, utc_);
  offset_ = first.tm_gmtoff;
  // With a clock change inside the day, the last second no longer fits the first one's offset, and
  // Write asks the library for every row.
  steady_ = SameTime(first, CivilTime(dayStart_ + offset_, offset_)) &&
            SameTime(last, CivilTime(dayStart_ + kDaySeconds - 1 + offset_, offset_));
}

char* TIsoTimeWriter::Write(time_t instant, char* out) {
  if (!dayKnown_ || instant < dayStart_ || instant - dayStart_ >= kDaySeconds) {
    LearnDayOf(instant);
  }
  const std::tm tm =
      steady_ ? CivilTime(instant + offset_, offset_) : BrokenDownTime(instant, utc_);
  return WriteIsoTime(tm, utc_, out);
}

std::string IsoTime(time_t instant, bool utc) {
  char text[kIsoTimeRoom];
  return std::string(text, WriteIsoTime(BrokenDownTime(instant, utc), utc, text));
}
