#pragma once
// The what-if table for people (a text table), for sheets (CSV) and for
// programs (one JSON document); the HTML report draws the same rows.

#include <ostream>
#include <vector>

#include "report/chart_month.h"
#include "report/what_if.h"

// The table over months (any order) for the given limits and those around
// the highest monthly peak.
TWhatIf WhatIfOfMonths(const std::vector<TChartMonth>& months, const std::vector<int32_t>& given,
                       std::optional<double> price);

void WriteWhatIfTable(std::ostream& out, const TWhatIf& table);
void WriteWhatIfCsv(std::ostream& out, const TWhatIf& table);
void WriteWhatIfJson(std::ostream& out, const TWhatIf& table);
