#pragma once
// How the terminal names a month file the station core found problems in
// (the core decides which problems are named, and when).

#include <string>
#include <vector>

#include "station/file_problems.h"
#include "store/month_file_format.h"

// The text of the box (Slovak, one line that fits the screen).
std::string FileNoticeBoxText(MonthIndex month, const TFileProblem& problem);
