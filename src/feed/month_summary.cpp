#include "feed/month_summary.h"

#include "report/quarter_clock.h"
#include "wire/feed_payloads.h"
#include "wire/feed_topics.h"

std::vector<std::optional<time_t>> RecordEnds(const TMonthData& month) {
  std::vector<std::optional<time_t>> ends(month.Count + 1u);
  TQuarterClock clock(month.MonthIndex);
  for (uint16_t i = 1; i <= month.Count; ++i) {
    if (const std::optional<time_t> start = clock.StartOf(month.Recs[i].Minute))
      ends[i] = *start + kQuarterSeconds;
  }
  return ends;
}

std::optional<TMonthFileSummary> SummaryOf(const TMonthData& month) {
  TMonthFileSummary summary;
  summary.Month = month.MonthIndex;
  bool any = false;
  for (const std::optional<time_t>& end : RecordEnds(month)) {
    if (!end) continue;
    if (!any || *end < summary.First) summary.First = *end;
    if (!any || *end > summary.Last) summary.Last = *end;
    any = true;
    ++summary.Records;
  }
  if (!any) return std::nullopt;
  return summary;
}

std::string SummaryTopic(MonthIndex month) {
  return std::string(kSummaryTopic) + "/" + PayloadMonth(month);
}

std::string SummaryJson(const TMonthFileSummary& summary) {
  return "{\"records\":" + std::to_string(summary.Records) + ",\"first\":\"" +
         IsoTime(summary.First, false) + "\",\"last\":\"" + IsoTime(summary.Last, false) + "\"}";
}
