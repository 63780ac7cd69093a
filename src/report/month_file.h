#pragma once
// One month file as the reports see it: loaded through the store's own
// loading, read-only, and checked to be what its name says before any figure
// is taken from it.

#include <memory>
#include <string>

#include "store/month_data.h"

struct TMonthFile {
  std::string Path;
  MonthIndex Month = 0;
  std::unique_ptr<TMonthData> Data;
};

// The month a file name stands for ("MAR2027.DAT", any directory, letters of
// either case); false for any other name.
bool MonthOfFileName(const std::string& path, MonthIndex& month);

// Loads path; false with the reason when it is not a whole, sound month file.
bool LoadMonthFile(const std::string& path, TMonthFile& file, std::string& reason);
