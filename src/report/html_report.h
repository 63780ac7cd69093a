#pragma once
// One self-contained HTML page of the months: the year at a glance (monthly
// peaks, the twelve-month mean, what other limits would have meant), then
// each month newest first with its figures and charts. Inline CSS and SVG
// only: it reads without a script and prints one month to an A4 page.

#include <ostream>
#include <vector>

#include "report/chart_options.h"
#include "report/month_file.h"

void WriteHtmlReport(std::ostream& out, const std::vector<TMonthFile>& files,
                     const TChartOptions& options, bool utc);
