#pragma once
// What one month file holds, as the collector needs it to know what it
// lacks: how many records, and the ends of the first and the last. The
// quarter hours between them that the file has no record of are those the
// regulator itself lost.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "store/month_data.h"
#include "store/regulator_clock.h"

struct TMonthFileSummary {
  MonthIndex Month = 0;
  uint16_t Records = 0;
  time_t First = 0;
  time_t Last = 0;
};

// The end of each record of month, index 1..Count ([0] unused), as how says
// the regulator kept time; nothing for a filler or a record whose time
// cannot be told.
std::vector<std::optional<time_t>> RecordEnds(const TMonthData& month, const TRegulatorClock& how);

// Nothing for a month without a record that names its time.
std::optional<TMonthFileSummary> SummaryOf(const TMonthData& month, const TRegulatorClock& how);

// The topic level below the station's prefix, "summary/2027-03", and its
// retained payload.
std::string SummaryTopic(MonthIndex month);
std::string SummaryJson(const TMonthFileSummary& summary);
