#pragma once
// What the collector takes from the feed or from month files, as it goes
// into the database: a station's quarter-hour record and its live values.

#include <cstdint>
#include <optional>
#include <string>

struct TCollectedRecord {
  std::string Station;
  // The quarter hour's end, seconds since the epoch.
  int64_t End = 0;
  // The first day of the station's month the quarter hour belongs to ("2027-03-01").
  std::string Month;
  std::optional<int32_t> Channel1;
  std::optional<int32_t> Channel2;
  bool Reactive1 = false;
  bool Reactive2 = false;

  bool SameValues(const TCollectedRecord& other) const {
    return Channel1 == other.Channel1 && Channel2 == other.Channel2 &&
           Reactive1 == other.Reactive1 && Reactive2 == other.Reactive2;
  }
};

// The month's highest quarter hour in one tariff as the regulator reports it.
struct TTariffPeak {
  std::optional<int32_t> Power;
  // When that quarter hour began, seconds since the epoch, and its month.
  std::optional<int64_t> Start;
  std::string Month;

  bool operator==(const TTariffPeak&) const = default;
};

struct TCollectedLive {
  std::string Station;
  int64_t Received = 0;
  std::optional<int64_t> Clock;
  // The UTC offset the station's clock was written with: its wall time, and so its month.
  int ClockOffsetMinutes = 0;
  std::optional<int32_t> PeriodSeconds;
  int32_t Power = 0;
  int32_t AveragePower = 0;
  // Stations from before it send none.
  std::optional<int32_t> ProjectedPower;
  std::optional<int32_t> Percent;
  int32_t Stage = 0;
  // "VT", "NT" or empty for neither.
  std::string Tariff;
  TTariffPeak MaxVt;
  TTariffPeak MaxNt;
  std::string Link;
  // The regulator's clock less the PC's; stations from before it send none.
  std::optional<int32_t> ClockOffsetSeconds;
};

// What a station says of its month files: a month's summary, and a run of
// quarter hours its files lack (lost by the regulator).
struct TCollectedSummary {
  std::string Station;
  // The station's own month, "2027-03-01".
  std::string Month;
  int32_t Records = 0;
  int64_t First = 0;
  int64_t Last = 0;
};

struct TCollectedLost {
  std::string Station;
  int64_t From = 0;
  int64_t To = 0;
};

// One event of a station's event log, as its feed publishes it.
struct TCollectedEvent {
  std::string Station;
  // The PC's time of the event, seconds since the epoch, and the first day
  // of the station's own month it happened in ("2027-01-01").
  int64_t At = 0;
  std::string Month;
  // The event log's word for it: "stage", "warning-above", ...
  std::string Event;
  // The regulator's clock as it showed it, "2027-01-03T19:13"; empty for none.
  std::string RegulatorClock;
  std::optional<int32_t> Stage;
  // "VT", "NT" or empty for none.
  std::string Tariff;
  std::optional<int32_t> PeriodSeconds;
  std::optional<int32_t> Power;
  std::optional<int32_t> AveragePower;
  std::optional<int32_t> ProjectedPower;
  std::optional<int32_t> Level;
  int64_t Received = 0;
};
