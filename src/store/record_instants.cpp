#include "store/record_instants.h"

#include <algorithm>
#include <cstdio>

TClockKind KindOfRecords(const TMonthData& data, MonthIndex month, uint16_t count) {
  const TQuarterClock clock(month);
  for (uint16_t i = 1; i <= count; ++i) {
    if (clock.InSpringGap(data.Recs[i].Minute)) return TClockKind::Standard;
  }
  return TClockKind::Local;
}

TRecordInstants RecordInstants(const TMonthData& data, MonthIndex month, const TRegulatorClock& how,
                               uint16_t count) {
  count = std::min(count, data.Count);
  TRecordInstants instants;
  TRegulatorClock reading = how;
  // Stamps in the spring gap are proof of a standard-time clock; their
  // absence proves nothing, and leaves it to the file's first entry.
  if (reading.Option == TClockKind::Unknown &&
      KindOfRecords(data, month, count) == TClockKind::Standard) {
    reading.Option = TClockKind::Standard;
  }
  // The month's calendar is the one of the kind in force in its middle.
  instants.Kind = reading.KindAtWall(TQuarterClock::WallMidnight(month, 15));
  TQuarterClock clock(month);
  instants.Records.resize(count + 1u);
  for (uint16_t i = 1; i <= count; ++i) {
    const MinuteOfMonth minute = data.Recs[i].Minute;
    const time_t wall = TQuarterClock::WallMidnight(month, minute / 1440) + minute % 1440 * 60;
    instants.Records[i] = clock.Read(minute, reading.KindAtWall(wall));
    if (instants.Records[i].Kind == TStampReading::Unplaced) instants.Unplaced.push_back(i);
  }
  return instants;
}

TRecordInstants RecordInstants(const TMonthData& data, MonthIndex month,
                               const TRegulatorClock& how) {
  return RecordInstants(data, month, how, data.Count);
}

std::string RecordName(const std::string& file, const TMonthData& data, uint16_t index) {
  const MinuteOfMonth minute = data.Recs[index].Minute;
  char text[64];
  std::snprintf(text, sizeof text, " record %u (day %u %02u:%02u)", index, minute / 1440u,
                minute % 1440u / 60u, minute % 60u);
  return file + text;
}
