/*
 * Reduces a month's quarter hours to the figures of a demand bill. The overloads of SummariseMonth
 * lead to the one taking data, instants and now, which adds up the rows per channel, lets Finish
 * derive the averages, and then sets the count against the calendar. MeanOfLastPeaks works on the
 * finished summaries.
 */
#include "report/month_summary.h"

#include <algorithm>

#include "report/quarter_rows.h"
#include "store/quarter_clock.h"

namespace {

void AddReading(TChannelSummary& channel, const std::optional<int32_t>& value, time_t end) {
  if (!value) return;
  ++channel.Readings;
  // A quarter hour at 100 kW is 25 kWh.
  channel.Energy += *value / 4.0;
  // Strictly greater, so of equal peaks the first one keeps its time.
  if (!channel.Peak || *value > *channel.Peak) {
    channel.Peak = *value;
    channel.PeakEnd = end;
  }
}

void Finish(TChannelSummary& channel) {
  if (channel.Readings == 0) return;
  // Over the readings held, not the whole month: 100 and 60 give 40 kWh, an average of 80 and a
  // load factor of 0.8.
  channel.Average = channel.Energy * 4.0 / static_cast<double>(channel.Readings);
  if (channel.Peak && *channel.Peak > 0) channel.LoadFactor = channel.Average / *channel.Peak;
}

// The quarter hours of the month that end after horizon.
long QuartersAfter(MonthIndex month, TClockKind kind, time_t horizon, long expected) {
  const time_t start = TQuarterClock::MonthStart(month, kind);
  if (horizon <= start) return expected;
  // Rounds down, so the quarter hour still running counts as to come.
  const long passed = static_cast<long>((horizon - start) / kQuarterSeconds);
  return passed < expected ? expected - passed : 0;
}

}  // namespace

TMonthSummary SummariseMonth(const TMonthFile& file) {
  return SummariseMonth(file, std::time(nullptr));
}

TMonthSummary SummariseMonth(const TMonthFile& file, time_t now) {
  TMonthSummary summary = SummariseMonth(*file.Data, file.Instants, now);
  summary.Path = file.Path;
  summary.Stages = file.Stages;
  return summary;
}

TMonthSummary SummariseMonth(const TMonthData& data) {
  return SummariseMonth(data, InstantsBeside(data), std::time(nullptr));
}

TMonthSummary SummariseMonth(const TMonthData& data, const TRecordInstants& instants, time_t now) {
  TMonthSummary summary;
  summary.Month = data.MonthIndex;
  summary.Path = data.Path();
  for (uint8_t c = 0; c < 2; ++c) summary.Channels[c].Unit = UnitOf(data, c + 1);
  const std::vector<TQuarterRow> rows = QuarterRows(data, instants);
  summary.Records = static_cast<long>(rows.size());
  summary.Fillers = static_cast<long>(data.Count) - summary.Records;
  for (const TQuarterRow& row : rows) {
    AddReading(summary.Channels[0], row.Channel1, row.End);
    AddReading(summary.Channels[1], row.Channel2, row.End);
  }
  for (TChannelSummary& channel : summary.Channels) Finish(channel);
  summary.Expected = TQuarterClock::QuartersInMonth(data.MonthIndex, instants.Kind);
  const time_t lastEnd = rows.empty() ? 0 : rows.back().End;
  // A record ending later than now moves the horizon on, so a quarter hour already held is not
  // counted as to come.
  summary.ToCome =
      QuartersAfter(data.MonthIndex, instants.Kind, std::max(now, lastEnd), summary.Expected);
  const long accounted = summary.Records + summary.Fillers;
  const long passed = summary.Expected - summary.ToCome;
  // With 2976 expected and 976 to come, 2000 have passed; 1990 records and 4 fillers leave 6
  // missing.
  summary.Missing = passed > accounted ? passed - accounted : 0;
  return summary;
}

TPeakMean MeanOfLastPeaks(const std::vector<TMonthSummary>& summaries, int months) {
  TPeakMean mean;
  double sum = 0;
  // Walks from the newest month back. Months without a peak use up none of the twelve, so the span
  // from First to Last can be longer than a year.
  for (auto it = summaries.rbegin(); it != summaries.rend() && mean.Months < months; ++it) {
    const std::optional<int32_t>& peak = it->Channels[0].Peak;
    if (!peak) continue;
    if (mean.Months == 0) mean.Last = it->Month;
    mean.First = it->Month;
    sum += *peak;
    ++mean.Months;
  }
  if (mean.Months > 0) mean.Mean = sum / mean.Months;
  return mean;
}
