#pragma once
// What the regulator did, as the station saw it in its live answers: one
// append-only text file a month beside the month files (JAN2027.EVT), a line
// per event (docs/event-log-format.md). A line is written whole or not at
// all, so a file cut by a kill is a valid prefix; a last line without its
// newline is a torn write and is not read.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/month_types.h"

enum class TEventKind : uint8_t {
  Online,        // the first live answer after a start or an offline spell
  Offline,       // the link's time-outs ran out: nothing is known from here on
  Month,         // the first line of a month's file while online: the state it begins in
  Quarter,       // the first live answer of a quarter hour
  Stage,         // the regulation stage changed
  Tariff,        // the tariff changed
  WarningAbove,  // the projection passed a --warn-above level
  WarningPeak,   // the projection passed the month's peak so far
  ClearedAbove,  // the projection fell back under a --warn-above level
  ClearedPeak,   // the projection fell back under the month's peak
  Stop,          // the station ended in order: nothing is known from here on
};

// A value the line does not carry (an offline spell has no stage).
inline constexpr int kNoEventValue = -1;

struct TEventEntry {
  time_t PcTime = 0;                      // the PC's clock, UTC seconds
  std::optional<MonthStamp> DeviceClock;  // the regulator's clock, to the minute
  TEventKind Kind = TEventKind::Online;
  int Stage = kNoEventValue;
  int Tariff = kNoEventValue;  // 0 VT, 1 NT
  int PeriodSeconds = kNoEventValue;
  int Power = kNoEventValue;         // kW now (the big digits)
  int AveragePower = kNoEventValue;  // kW, the quarter hour's average so far
  int Projected = kNoEventValue;     // kW the quarter hour is heading for
  int Level = kNoEventValue;         // kW a warning is about

  bool operator==(const TEventEntry&) const = default;
};

inline constexpr const char* kEventFileExtension = ".EVT";

// "JAN2027.EVT": the month of the PC's local time the events happened in.
std::string EventFileName(MonthIndex month);
// The month of the PC's local time at pcTime: the file its event goes to.
MonthIndex EventMonth(time_t pcTime);
// True for an event file's name (either case); month then holds its month.
bool ParseEventFileName(const std::string& path, MonthIndex& month);

// The regulator's clock as it shows it, to the minute: "2027-01-03T18:40";
// false for a text that is not one.
std::string EventClockText(MonthStamp stamp);
bool ParseEventClock(std::string_view text, MonthStamp& stamp);
// The regulator's clock as a line can carry it; nothing for a stamp that
// is no time (a regulator that has not set its clock yet says 0).
std::optional<MonthStamp> EventClock(uint32_t stamp);

const char* EventKindName(TEventKind kind);
bool ParseEventKind(const std::string& word, TEventKind& kind);

// The file's first lines: its version and the names of the columns.
std::string EventFileHeading();
// One line of the file, with its newline.
std::string EventLine(const TEventEntry& entry);
// A line without its newline; false for a line that is not an event (the
// heading's comments among them).
bool ParseEventLine(const std::string& line, TEventEntry& entry);

struct TEventFile {
  std::vector<TEventEntry> Entries;
  // Lines that are neither comments nor events, by their number from 1.
  std::vector<int> BadLines;
  // A last line without its newline was left out.
  bool TornTail = false;
};

// The events of a file; false with errno's text in error when it cannot be read.
bool ReadEventFile(const std::string& path, TEventFile& file, std::string& error);
