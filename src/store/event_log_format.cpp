/*
 * Turns event entries into lines of text and back, one event to a line of ten fields separated by
 * blanks. EventLine writes a line; ReadEventFile splits a whole file and hands its event lines to
 * ParseEventLine. The text and parse helpers have to stay in step, since what one writes the other
 * must accept. A regulator stamp carries the month index in its upper 16 bits and the minute of
 * the month in its lower 16. No state is kept between calls.
 */
#include "store/event_log_format.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/date.h"
#include "store/month_file_format.h"

namespace {

struct TKindName {
  TEventKind Kind;
  const char* Name;
};

// Used in both directions. A kind without a row here is written as "?", which ParseEventKind
// refuses, so its whole line would be unreadable.
constexpr TKindName kKindNames[] = {
    {TEventKind::Online, "online"},
    {TEventKind::Offline, "offline"},
    {TEventKind::Month, "month"},
    {TEventKind::Quarter, "quarter"},
    {TEventKind::Stage, "stage"},
    {TEventKind::Tariff, "tariff"},
    {TEventKind::WarningAbove, "warning-above"},
    {TEventKind::WarningPeak, "warning-peak"},
    {TEventKind::ClearedAbove, "cleared-above"},
    {TEventKind::ClearedPeak, "cleared-peak"},
    {TEventKind::Stop, "stop"},
};

// Stands for a missing value, so that a line keeps its ten fields and each stays in its place.
constexpr const char* kNone = "-";

// The number written in text[from, from + width) with digits only.
bool Digits(std::string_view text, std::size_t from, std::size_t width, int& value) {
  value = 0;
  // The text's length is not checked here: callers compare it first.
  for (std::size_t i = from; i < from + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "2027-01-03T18:13" at the start of text, the calendar checked.
bool ParseMinute(std::string_view text, int& year, int& month, int& day, int& hour, int& minute) {
  if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
    return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute))
    return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= platform::DaysInMonth(year, month) &&
         hour <= 23 && minute <= 59;
}

// Read field by field, not by a scanner: a month of lines is read for every
// report of it and of the months beside it.
bool ParseUtc(std::string_view text, time_t& t) {
  int year, month, day, hour, minute, second;
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (text.size() != 20 || text[16] != ':' || text[19] != 'Z' ||
      !ParseMinute(text, year, month, day, hour, minute) || !Digits(text, 17, 2, second) ||
      second > 60)
    return false;
  t = static_cast<time_t>(platform::DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                          minute * 60 + second);
  return true;
}

std::string ValueText(int value) {
  return value == kNoEventValue ? kNone : std::to_string(value);
}

bool ParseValue(std::string_view text, int& value) {
  if (text == kNone) {
    value = kNoEventValue;
    return true;
  }
  // Five digits are enough for 65535 and keep the sum far from overflowing; 65536 to 99999 are
  // refused by the last comparison.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

std::string TariffText(int tariff) {
  if (tariff == kNoEventValue) return kNone;
  // Any tariff but 1 and kNoEventValue is written as VT, and so comes back as 0.
  return tariff == 1 ? "NT" : "VT";
}

bool ParseTariff(std::string_view text, int& tariff) {
  if (text == kNone) {
    tariff = kNoEventValue;
  } else if (text == "VT") {
    tariff = 0;
  } else if (text == "NT") {
    tariff = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Days count from 1 in the minute of the month: 2027-01-03T18:13 has month index 2027 * 12 + 0 =
// 24324 and minute 3 * 1440 + 18 * 60 + 13 = 5413. Nothing is checked, so a minute below 1440
// prints as day 00.
std::string EventClockText(MonthStamp stamp) {
  const MonthIndex month = static_cast<MonthIndex>(stamp >> 16);
  const MinuteOfMonth minute = static_cast<MinuteOfMonth>(stamp & 0xFFFF);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", month / 12, month % 12 + 1,
                minute / kMinutesPerDay, minute % kMinutesPerDay / 60, minute % 60);
  return text;
}

bool ParseEventClock(std::string_view text, MonthStamp& stamp) {
  int year, month, day, hour, minute;
  if (text.size() != 16 || !ParseMinute(text, year, month, day, hour, minute) || year < 1 ||
      year > kLastYear)
    return false;
  const MonthIndex index = static_cast<MonthIndex>(year * 12 + month - 1);
  const int minuteOfMonth = day * kMinutesPerDay + hour * 60 + minute;
  stamp = (static_cast<MonthStamp>(index) << 16) | static_cast<MonthStamp>(minuteOfMonth);
  return true;
}

std::string EventFileName(MonthIndex month) {
  return MonthFileName(month) + kEventFileExtension;
}

// The month is taken in the PC's local zone while the lines carry UTC, so near a month's turn a
// line's date may lie in the month beside its file's.
MonthIndex EventMonth(time_t pcTime) {
  std::tm local{};
  localtime_r(&pcTime, &local);
  return static_cast<MonthIndex>((local.tm_year + 1900) * 12 + local.tm_mon);
}

bool ParseEventFileName(const std::string& path, MonthIndex& month) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Seven characters of month name and four of extension; the fixed size keeps the compare and
  // substr below in range.
  if (name.size() != 11) return false;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.compare(7, 4, kEventFileExtension) != 0) return false;
  int year = 0;
  // The month file's own name reader knows the letters and the year's range.
  return ParseMonthFileName(name.substr(0, 7) + ".DAT", month, year) == TMonthName::Month;
}

// Checks a stamp by a round trip: its text must parse and give the same stamp again. Day 00, or a
// day past the month's end, fails in the calendar check.
std::optional<MonthStamp> EventClock(uint32_t stamp) {
  MonthStamp read = 0;
  if (!ParseEventClock(EventClockText(stamp), read) || read != stamp) return std::nullopt;
  return stamp;
}

const char* EventKindName(TEventKind kind) {
  for (const TKindName& k : kKindNames)
    if (k.Kind == kind) return k.Name;
  return "?";
}

bool ParseEventKind(const std::string& word, TEventKind& kind) {
  for (const TKindName& k : kKindNames) {
    if (word == k.Name) {
      kind = k.Kind;
      return true;
    }
  }
  return false;
}

std::string EventFileHeading() {
  return "# mdstation events 1 (docs/event-log-format.md)\n"
         "# pc_time regulator_clock event stage tariff period_seconds power average_power "
         "projected level\n";
}

std::string EventLine(const TEventEntry& e) {
  std::string line = platform::UtcText(e.PcTime);
  line += ' ';
  // A stamp that is no time would make a line no reader takes.
  const std::optional<MonthStamp> clock = e.DeviceClock ? EventClock(*e.DeviceClock) : std::nullopt;
  line += clock ? EventClockText(*clock) : kNone;
  line += ' ';
  line += EventKindName(e.Kind);
  // The order here must match the field numbers in ParseEventLine and the columns named in
  // EventFileHeading.
  for (const std::string& field :
       {ValueText(e.Stage), TariffText(e.Tariff), ValueText(e.PeriodSeconds), ValueText(e.Power),
        ValueText(e.AveragePower), ValueText(e.Projected), ValueText(e.Level)}) {
    line += ' ';
    line += field;
  }
  line += '\n';
  return line;
}

bool ParseEventLine(const std::string& line, TEventEntry& entry) {
  // The fields as views into line, split at runs of blanks.
  std::string_view fields[10];
  std::size_t count = 0;
  const std::string_view text(line);
  for (std::size_t at = 0; at < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    // An eleventh field is refused before it could be written past the array.
    if (count == 10) return false;
    fields[count++] = text.substr(at, end - at);
    at = end;
  }
  if (count != 10) return false;
  // Filled apart from the caller's entry, which stays untouched when any field is refused.
  TEventEntry e;
  if (!ParseUtc(fields[0], e.PcTime)) return false;
  if (fields[1] != kNone) {
    MonthStamp stamp = 0;
    if (!ParseEventClock(fields[1], stamp)) return false;
    e.DeviceClock = stamp;
  }
  if (!ParseEventKind(std::string(fields[2]), e.Kind)) return false;
  if (!ParseValue(fields[3], e.Stage) || !ParseTariff(fields[4], e.Tariff) ||
      !ParseValue(fields[5], e.PeriodSeconds) || !ParseValue(fields[6], e.Power) ||
      !ParseValue(fields[7], e.AveragePower) || !ParseValue(fields[8], e.Projected) ||
      !ParseValue(fields[9], e.Level))
    return false;
  entry = e;
  return true;
}

// False only when the file cannot be opened or read, with the reason in error. Lines that do not
// parse are listed in BadLines while the rest are still returned.
bool ReadEventFile(const std::string& path, TEventFile& file, std::string& error) {
  file = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "it cannot be read";
    return false;
  }
  std::size_t start = 0;
  // Comments and empty lines are counted too, so the numbers in BadLines are the file's own line
  // numbers, from 1.
  for (int number = 1; start < text.size(); ++number) {
    const std::size_t end = text.find('\n', start);
    // Text after the last newline is taken for an unfinished write: it is flagged and not parsed,
    // even if it looks complete, and is not counted as a bad line.
    if (end == std::string::npos) {
      file.TornTail = true;
      break;
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    TEventEntry entry;
    if (ParseEventLine(line, entry)) {
      file.Entries.push_back(entry);
    } else {
      file.BadLines.push_back(number);
    }
  }
  return true;
}
