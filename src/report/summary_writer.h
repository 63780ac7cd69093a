#pragma once
// The month summaries as a table for people, as one JSON document, or as CSV.

#include <ostream>
#include <vector>

#include "report/month_summary.h"

void WriteSummaryTable(std::ostream& out, const std::vector<TMonthSummary>& months,
                       const TPeakMean& mean);
void WriteSummaryJson(std::ostream& out, const std::vector<TMonthSummary>& months,
                      const TPeakMean& mean, bool utc);
void WriteSummaryCsv(std::ostream& out, const std::vector<TMonthSummary>& months,
                     const TPeakMean& mean, bool utc);
