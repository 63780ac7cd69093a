#pragma once
// The month summaries as a table for people, as one JSON document, or as CSV.

#include <ostream>
#include <string>
#include <vector>

#include "report/month_summary.h"

// "Mean of the monthly peaks of channel 1 over the last 12 months with data
// (January 2027 to December 2027)", for the value to follow; or that no month has one.
std::string PeakMeanLead(const TPeakMean& mean);

void WriteSummaryTable(std::ostream& out, const std::vector<TMonthSummary>& months,
                       const TPeakMean& mean);
void WriteSummaryJson(std::ostream& out, const std::vector<TMonthSummary>& months,
                      const TPeakMean& mean, bool utc);
void WriteSummaryCsv(std::ostream& out, const std::vector<TMonthSummary>& months,
                     const TPeakMean& mean, bool utc);
