#pragma once
// The one reading of a month's record stamps into instants, for every
// program that gives a quarter hour's time: the reports, the charts, the
// feed and the collector's import.

#include <vector>

#include "store/month_data.h"
#include "store/regulator_clock.h"

struct TRecordInstants {
  // Records[i] for record i of the month (Records[0], the header, is a filler).
  std::vector<TStampReading> Records;
  // The kind of the month's calendar: the one in force in its middle.
  TClockKind Kind = TClockKind::Local;
  // Records that hold a measurement whose time cannot be told, in order.
  std::vector<uint16_t> Unplaced;
};

// Reads records 1 to count of data (all of them by default) as how says the
// regulator kept time. With neither an entry nor an option in force, stamps
// inside the spring gap mean a clock that did not switch: standard time;
// without such stamps the first entry's kind holds, else a local clock.
TRecordInstants RecordInstants(const TMonthData& data, MonthIndex month, const TRegulatorClock& how,
                               uint16_t count);
TRecordInstants RecordInstants(const TMonthData& data, MonthIndex month,
                               const TRegulatorClock& how);

// Where no entry of the file nor an option says: what month's records show.
TClockKind KindOfRecords(const TMonthData& data, MonthIndex month, uint16_t count);

// "MAR2027.DAT record 12 (28 02:15)" for messages about an unplaced record.
std::string RecordName(const std::string& file, const TMonthData& data, uint16_t index);
