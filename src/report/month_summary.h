#pragma once
// The figures of a month that a demand bill is made of: what the file holds
// against the calendar, and per channel the peak quarter hour, the energy,
// the average and the load factor.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "report/month_file.h"

struct TChannelSummary {
  std::string Unit;   // "kW" or "kVAr"
  long Readings = 0;  // quarter hours with a value on this channel
  std::optional<int32_t> Peak;
  time_t PeakEnd = 0;  // end of the first quarter hour with the peak
  double Energy = 0;   // kWh (kVArh): each quarter hour's value times 1/4 h
  double Average = 0;
  std::optional<double> LoadFactor;  // average / peak, where the peak is not 0
};

struct TMonthSummary {
  MonthIndex Month = 0;
  std::string Path;
  long Records = 0;   // quarter hours held, fillers not counted
  long Fillers = 0;   // positions the regulator could no longer deliver
  long Expected = 0;  // quarter hours of the calendar month in this time zone
  long Missing = 0;   // quarter hours so far with neither a record nor a filler
  // Quarter hours of the month being recorded that have not ended yet.
  long ToCome = 0;
  TChannelSummary Channels[2];
  // From the event file beside the month file, where there is one.
  std::optional<TStageFigures> Stages;
};

// The capacity figure: the mean of channel 1's monthly peaks over the last
// twelve months that have one.
struct TPeakMean {
  int Months = 0;
  double Mean = 0;
  MonthIndex First = 0;
  MonthIndex Last = 0;
};

// now decides how much of the month being recorded has passed: its quarter
// hours after now and after the last record held are still to come.
TMonthSummary SummariseMonth(const TMonthFile& file, time_t now);
TMonthSummary SummariseMonth(const TMonthFile& file);
// The same of a month as it is held (the station's open month, say).
TMonthSummary SummariseMonth(const TMonthData& data);
TMonthSummary SummariseMonth(const TMonthData& data, const TRecordInstants& instants, time_t now);
// summaries oldest first.
TPeakMean MeanOfLastPeaks(const std::vector<TMonthSummary>& summaries, int months = 12);
