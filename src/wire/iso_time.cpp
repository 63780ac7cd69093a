/*
 * Parses a fixed-width ISO 8601 time by position and turns it into an instant. Digits, Is and
 * Offset each check their own bounds, so ParseIsoTime can chain them over text of whatever length.
 * The month arithmetic works on the parsed wall fields, not on the instant.
 */
#include "wire/iso_time.h"

#include <cctype>
#include <cstdio>

#include "platform/date.h"

namespace {

bool Digits(const std::string& text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool Is(const std::string& text, std::size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

// The exact length test also refuses bytes trailing the offset, as nothing after it looks at the
// text again.
bool Offset(const std::string& text, std::size_t pos, int& minutes) {
  if (Is(text, pos, 'Z') && text.size() == pos + 1) {
    minutes = 0;
    return true;
  }
  int hours = 0;
  int mins = 0;
  if (text.size() != pos + 6 || !(Is(text, pos, '+') || Is(text, pos, '-')) ||
      !Digits(text, pos + 1, 2, hours) || !Is(text, pos + 3, ':') ||
      !Digits(text, pos + 4, 2, mins) || hours > 14 || mins > 59) {
    return false;
  }
  minutes = (hours * 60 + mins) * (text[pos] == '-' ? -1 : 1);
  return true;
}

}  // namespace

std::optional<TIsoTime> ParseIsoTime(const std::string& text) {
  TIsoTime t;
  if (!Digits(text, 0, 4, t.Year) || !Is(text, 4, '-') || !Digits(text, 5, 2, t.Month) ||
      !Is(text, 7, '-') || !Digits(text, 8, 2, t.Day) || !Is(text, 10, 'T') ||
      !Digits(text, 11, 2, t.Hour) || !Is(text, 13, ':') || !Digits(text, 14, 2, t.Minute) ||
      !Is(text, 16, ':') || !Digits(text, 17, 2, t.Second) || !Offset(text, 19, t.OffsetMinutes)) {
    return std::nullopt;
  }
  // The month is checked before DaysInMonth is asked about it.
  if (t.Year < 1970 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
      t.Day > platform::DaysInMonth(t.Year, t.Month) || t.Hour > 23 || t.Minute > 59 ||
      t.Second > 59) {
    return std::nullopt;
  }
  const int64_t wall = platform::DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 +
                       t.Minute * 60 + t.Second;
  // Wall time runs ahead of UTC by the offset: 00:15 at +01:00 is 23:15Z the day before.
  t.Epoch = wall - int64_t{t.OffsetMinutes} * 60;
  return t;
}

std::string WallMonthBefore(const TIsoTime& time, int seconds) {
  int year = time.Year;
  int month = time.Month;
  // With seconds 900, 00:15:00 on the 1st gives 900, not less, and stays; 00:00:00 gives 0 and
  // goes back one month, which is the furthest it goes.
  const int64_t intoMonth =
      (int64_t{time.Day} - 1) * 86400 + time.Hour * 3600 + time.Minute * 60 + time.Second;
  if (intoMonth < seconds) {
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-01", year, month);
  return text;
}
