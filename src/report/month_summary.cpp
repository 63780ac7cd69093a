#include "report/month_summary.h"

#include "report/quarter_clock.h"
#include "report/quarter_rows.h"

namespace {

void AddReading(TChannelSummary& channel, const std::optional<int32_t>& value, time_t end) {
  if (!value) return;
  ++channel.Readings;
  channel.Energy += *value / 4.0;
  if (!channel.Peak || *value > *channel.Peak) {
    channel.Peak = *value;
    channel.PeakEnd = end;
  }
}

void Finish(TChannelSummary& channel) {
  if (channel.Readings == 0) return;
  channel.Average = channel.Energy * 4.0 / static_cast<double>(channel.Readings);
  if (channel.Peak && *channel.Peak > 0) channel.LoadFactor = channel.Average / *channel.Peak;
}

}  // namespace

TMonthSummary SummariseMonth(const TMonthFile& file) {
  TMonthSummary summary = SummariseMonth(*file.Data);
  summary.Path = file.Path;
  return summary;
}

TMonthSummary SummariseMonth(const TMonthData& data) {
  TMonthSummary summary;
  summary.Month = data.MonthIndex;
  summary.Path = data.Path();
  for (uint8_t c = 0; c < 2; ++c) summary.Channels[c].Unit = UnitOf(data, c + 1);
  const std::vector<TQuarterRow> rows = QuarterRows(data);
  summary.Records = static_cast<long>(rows.size());
  summary.Fillers = static_cast<long>(data.Count) - summary.Records;
  for (const TQuarterRow& row : rows) {
    AddReading(summary.Channels[0], row.Channel1, row.End);
    AddReading(summary.Channels[1], row.Channel2, row.End);
  }
  for (TChannelSummary& channel : summary.Channels) Finish(channel);
  summary.Expected = TQuarterClock::QuartersInMonth(data.MonthIndex);
  const long accounted = summary.Records + summary.Fillers;
  summary.Missing = summary.Expected > accounted ? summary.Expected - accounted : 0;
  return summary;
}

TPeakMean MeanOfLastPeaks(const std::vector<TMonthSummary>& summaries, int months) {
  TPeakMean mean;
  double sum = 0;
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
