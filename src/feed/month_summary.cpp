/*
 * Works out when each record of a month ended, and condenses those ends into a count with the
 * earliest and the latest, plus the topic and JSON to publish them.
 */
#include "feed/month_summary.h"

#include "report/iso_time_writer.h"
#include "store/quarter_clock.h"
#include "store/record_instants.h"
#include "wire/feed_payloads.h"
#include "wire/feed_topics.h"

std::vector<std::optional<time_t>> RecordEnds(const TMonthData& month, const TRegulatorClock& how) {
  // One slot more than there are records lets ends[n] belong to record n. Slot 0 stays empty, as
  // does that of a record without a placed stamp.
  std::vector<std::optional<time_t>> ends(month.Count + 1u);
  const TRecordInstants instants = RecordInstants(month, month.MonthIndex, how);
  for (uint16_t i = 1; i <= month.Count && i < instants.Records.size(); ++i) {
    const TStampReading& reading = instants.Records[i];
    if (reading.Kind == TStampReading::Placed) ends[i] = reading.Start + kQuarterSeconds;
  }
  return ends;
}

std::optional<TMonthFileSummary> SummaryOf(const TMonthData& month, const TRegulatorClock& how) {
  TMonthFileSummary summary;
  summary.Month = month.MonthIndex;
  bool any = false;
  for (const std::optional<time_t>& end : RecordEnds(month, how)) {
    if (!end) continue;
    // Comparing every end makes the result independent of the records' order; any lets the first
    // one count whatever First and Last held.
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
