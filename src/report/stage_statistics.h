#pragma once
// What the regulator did in a month, read from the station's event log: how
// long it held each regulation stage, how often and how long it shed loads,
// and the warnings the station raised. Time the log cannot vouch for (the
// link offline, the station stopped or killed) is counted as unknown, never
// as a stage, so that a gap in the log is not read as "nothing happened".

#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "store/event_log_format.h"

// A stretch of time at one stage; Stage is kNoEventValue where it is unknown.
struct TStageSpan {
  time_t From = 0;
  time_t To = 0;
  int Stage = kNoEventValue;

  bool operator==(const TStageSpan&) const = default;
};

struct TStageWarning {
  time_t PcTime = 0;
  TEventKind Kind = TEventKind::WarningAbove;  // WarningAbove or WarningPeak
  int Level = kNoEventValue;
  int Projected = kNoEventValue;

  bool operator==(const TStageWarning&) const = default;
};

struct TStageFigures {
  std::map<int, long> Seconds;  // by stage: seconds the regulator held it
  long UnknownSeconds = 0;
  // Each rise of the stage is the regulator switching more load off.
  long Sheds = 0;
  // The longest unbroken spell with the stage above 0, within the month.
  time_t LongestShedStart = 0;
  long LongestShedSeconds = 0;
  std::vector<TStageWarning> Warnings;
  // The whole window in order, known and unknown, for the pictures.
  std::vector<TStageSpan> Spans;
};

class TStageStatistics {
 public:
  // A state counts on past its line at most this long: while online a
  // `quarter` line comes every quarter hour, give or take a late poll, so a
  // longer silence is a station that was killed or a machine that was off.
  static constexpr time_t kSeenFor = 900 + 60;

  // The figures cover [from, to): a month of the PC's local calendar, cut at
  // now while it runs.
  TStageStatistics(time_t from, time_t to);

  // Every event in the log's order. The previous month's last line and the
  // next month's first belong here too: the one carries its state into the
  // window, the other ends the window's last state.
  void Add(const TEventEntry& event);

  TStageFigures Finish();

 private:
  void Cover(time_t from, time_t to, int stage);
  void FindLongestShed();

  time_t from_;
  time_t to_;
  time_t covered_;  // the window is accounted for up to here
  std::optional<TEventEntry> last_;
  std::optional<int> lastStage_;  // the last stage known, across gaps
  TStageFigures figures_;
};

// Whether an event leaves a stage known from its line on.
bool KnowsStage(const TEventEntry& event);
