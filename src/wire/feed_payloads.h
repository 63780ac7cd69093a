#pragma once
// What the feed publishes, as text: the live values of one live-data answer,
// one quarter-hour record, one event of the event log and the running month's figures
// (docs/feed.md). Written from plain values, so that the collector's reader and its tests share
// them without the station.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "report/quarter_rows.h"
#include "store/event_log_format.h"
#include "store/month_types.h"

// The month's highest quarter hour in one tariff, and when it began.
struct TPeakPayload {
  std::optional<int32_t> Power;
  std::optional<time_t> Time;
};

struct TLivePayload {
  // The regulator's clock; nothing when it names no day.
  std::optional<time_t> Clock;
  std::optional<uint32_t> PeriodSeconds;
  int32_t Power = 0;
  int32_t AveragePower = 0;
  // kW the running quarter hour is heading for if the power now holds;
  // nothing without a time into the quarter hour.
  std::optional<int32_t> ProjectedPower;
  std::optional<uint32_t> Percent;
  int32_t Stage = 0;
  // "VT", "NT" or empty for neither.
  std::string Tariff;
  TPeakPayload MaxVt;
  TPeakPayload MaxNt;
  char Link = ' ';
  // The regulator's clock less the PC's; nothing while the station cannot tell.
  std::optional<long> ClockOffsetSeconds;
};

struct TRecordPayload {
  // The month's value columns (ValueColumns) and the record's row.
  std::vector<std::string> Columns;
  TQuarterRow Row;
  // The month file the record lies in.
  MonthIndex Month = kNoMonth;
};

// The running month's figures from channel 1; nothing where there is none
// yet, or none in kW (a reactive channel 1).
struct TMonthPayload {
  MonthIndex Month = kNoMonth;
  std::optional<double> EnergyKwh;
  std::optional<int32_t> Peak;
  std::optional<time_t> PeakEnd;
  std::optional<double> TwelveMonthMean;
  int TwelveMonthMonths = 0;
};

// text as a JSON string: quoted, and no control character as it stands (RFC 8259, 7).
std::string JsonQuoted(const std::string& text);

// "2027-03": how a payload names a month file.
std::string PayloadMonth(MonthIndex month);

std::string LiveJson(const TLivePayload& live);

std::string MonthJson(const TMonthPayload& month);

// One event of the station's event log: its PC time in local time with its
// offset, like the feed's other times, and null for what the event does not carry.
std::string EventJson(const TEventEntry& event);

// One JSON object, its end in local time; the same row mdreport writes as JSON Lines.
std::string RecordJson(const TRecordPayload& record);
