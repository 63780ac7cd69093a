/*
 * Loads one month file for the reports and refuses it with a reason unless it is whole.
 * LoadMonthFile checks the name, then the outcome of the read, and only then works out the
 * instants of the records, using the clock entries from the same directory. Clock problems do not
 * refuse a file; they are collected in it, and ClockProblemsOf merges them over a whole report.
 */
#include "report/month_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string ReadError(int error) {
  // The reader takes regular files only and says EINVAL for anything else.
  return error == EINVAL ? "not a regular file" : std::strerror(error);
}

}  // namespace

bool LooksLikeMonthFile(const std::string& path) {
  MonthIndex month = 0;
  int year = 0;
  return ParseMonthFileName(path, month, year) != TMonthName::NotAMonth;
}

// The root keeps its slash: "/MAR2027.DAT" gives "/", where cutting at the slash would leave an
// empty text.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// On false, file may be partly filled: Path is set, and Data too once the name has passed, so use
// it only after true.
bool LoadMonthFile(const std::string& path, TMonthFile& file, std::string& reason,
                   TClockKind option) {
  reason.clear();
  file.Path = path;
  int year = 0;
  switch (ParseMonthFileName(path, file.Month, year)) {
    case TMonthName::Month:
      break;
    case TMonthName::NotAMonth:
      reason = "not a month file name (like MAR2027.DAT)";
      return false;
    case TMonthName::YearTooLate:
      reason = "the year " + std::to_string(year) + " is past " + std::to_string(kLastYear) +
               ", the last whose months a month file can name";
      return false;
  }
  file.Data = std::make_unique<TMonthData>(file.Month, path);
  if (file.Data->LoadFailed) {
    reason = ReadError(file.Data->LoadError);
    return false;
  }
  if (!file.Data->LoadProblems.empty()) {
    reason = ProblemText(file.Data->LoadProblems.front(), file.Month);
    return false;
  }
  // Nothing read and nothing wrong: there is no file of that name (any more).
  if (file.Data->Dirty) {
    reason = std::strerror(ENOENT);
    return false;
  }
  TRegulatorClock how;
  how.Entries = ReadClockEntries(DirectoryOf(path), &file.ClockProblems);
  how.Option = option;
  file.Instants = RecordInstants(*file.Data, file.Month, how);
  return true;
}

// Keeps the order in which the problems were first met.
std::vector<std::string> ClockProblemsOf(const std::vector<TMonthFile>& files) {
  std::vector<std::string> problems;
  for (const TMonthFile& file : files) {
    for (const std::string& problem : file.ClockProblems) {
      if (std::find(problems.begin(), problems.end(), problem) == problems.end()) {
        problems.push_back(problem);
      }
    }
  }
  return problems;
}
