#pragma once
// The month summaries as a table for people, as one JSON document, or as CSV.

#include <ostream>
#include <string>
#include <vector>

#include "report/month_summary.h"

// "Mean of the monthly peaks of channel 1 over the last 12 months with data
// (January 2027 to December 2027)", for the value to follow; or that no month has one.
std::string PeakMeanLead(const TPeakMean& mean);

// A length of time as hours, minutes and seconds: "26:05:09".
std::string DurationText(long seconds);
// "stage 0 12:00:00, stage 2 0:15:00, unknown 1:00:00"
std::string StageTimesText(const TStageFigures& stages);
// "3 sheds, the longest 0:15:00 from 2027-01-03 09:05; 2 warnings"
std::string ShedsText(const TStageFigures& stages, bool utc);
// "2027-01-03 09:06: heading for 420 kW, above the level 400 kW"
std::string WarningText(const TStageWarning& warning, const std::string& unit, bool utc);

void WriteSummaryTable(std::ostream& out, const std::vector<TMonthSummary>& months,
                       const TPeakMean& mean);
void WriteSummaryJson(std::ostream& out, const std::vector<TMonthSummary>& months,
                      const TPeakMean& mean, bool utc);
void WriteSummaryCsv(std::ostream& out, const std::vector<TMonthSummary>& months,
                     const TPeakMean& mean, bool utc);
