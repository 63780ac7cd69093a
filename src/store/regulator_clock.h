#pragma once
// What the station has seen of the regulator's clock, kept beside the month
// files (docs/regulator-clock.md): dated entries, each saying from when the
// clock followed the local zone or kept standard time and how far it was
// from the PC's. A regulator reset or reconfigured in the middle of a year
// gets a new entry, so that the records before it are read as before.

#include <ctime>
#include <string>
#include <vector>

#include "store/quarter_clock.h"

inline constexpr const char* kRegulatorClockFileName = "regulator-clock.txt";

struct TClockEntry {
  time_t From = 0;  // the PC's time when the station first saw the clock so
  TClockKind Kind = TClockKind::Local;
  long OffsetSeconds = 0;  // the regulator's clock less the PC's, read as its kind
};

// "local" or "standard"; the same word for every program's --regulator-clock.
const char* ClockKindName(TClockKind kind);
bool ParseClockKind(const std::string& word, TClockKind& kind);

// How to read a directory's stamps: the entries of its file, and for what
// they do not cover (before the first) the kind a user gave; without one
// the kind of the first entry, else a local clock.
struct TRegulatorClock {
  std::vector<TClockEntry> Entries;  // oldest first
  TClockKind Option = TClockKind::Unknown;

  // The kind in force at wall (seconds as WallTimeAt gives them).
  TClockKind KindAtWall(time_t wall) const;
};

std::string RegulatorClockPath(const std::string& directory);

// The entries of the directory's file, oldest first; none when there is no
// file. Lines that cannot be read are told in problems and skipped.
std::vector<TClockEntry> ReadClockEntries(const std::string& directory,
                                          std::vector<std::string>* problems = nullptr);

// One line of the file.
std::string ClockEntryLine(const TClockEntry& entry);
bool ParseClockEntryLine(const std::string& line, TClockEntry& entry);

// Adds entry at the end of the directory's file, creating it with its
// heading; false with the reason when the file cannot be written.
bool AppendClockEntry(const std::string& directory, const TClockEntry& entry, std::string& error);
