#pragma once
// One month file as the reports see it: read by the store's one reader,
// read-only, and taken only when the reader found nothing wrong with it, so
// that no figure comes from a file that is not what its name says.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/stage_statistics.h"
#include "store/month_data.h"
#include "store/record_instants.h"

struct TMonthFile {
  std::string Path;
  MonthIndex Month = 0;
  std::unique_ptr<TMonthData> Data;
  // Every record's quarter hour, read once as the regulator kept time.
  TRecordInstants Instants;
  // Lines of the regulator-clock file beside it that could not be read.
  std::vector<std::string> ClockProblems;
  // What the regulator did, where an event file lies beside the month file.
  std::optional<TStageFigures> Stages;
};

// The ClockProblems of files, each once: files of one directory share them.
std::vector<std::string> ClockProblemsOf(const std::vector<TMonthFile>& files);

// Whether a directory's entry is worth loading: a month file's name, or one
// that looks like it and must be refused with its reason (a year too late).
bool LooksLikeMonthFile(const std::string& path);

// Loads path; false with the reason when it is not a whole, sound month file.
// Its stamps are read by the regulator-clock file beside it, and where that
// says nothing by option (Unknown: by the records themselves).
bool LoadMonthFile(const std::string& path, TMonthFile& file, std::string& reason,
                   TClockKind option = TClockKind::Unknown);

// The directory a month file lies in ("." for a bare name).
std::string DirectoryOf(const std::string& path);
