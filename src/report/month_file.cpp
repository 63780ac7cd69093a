#include "report/month_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "report/quarter_clock.h"

namespace {

bool ParseMonthName(const std::string& name, MonthIndex& month) {
  if (name.size() != 11) return false;
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(7, 4, ".DAT") != 0) return false;
  const char* code = std::strstr(MonthCodes, upper.substr(0, 3).c_str());
  if (code == nullptr || (code - MonthCodes) % 3 != 0) return false;
  int year = 0;
  for (int i = 3; i < 7; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return false;
    year = year * 10 + (upper[i] - '0');
  }
  month = static_cast<MonthIndex>(year * 12 + (code - MonthCodes) / 3);
  return month != kNoMonth;
}

std::string CheckSize(const std::string& path, std::string& reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return reason = std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return reason = "not a regular file";
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size < sizeof(TQuarterRec) || size % sizeof(TQuarterRec) != 0 ||
      size > sizeof(TQuarterRec) * kMonthRecs) {
    reason = "wrong size: " + std::to_string(size) +
             " bytes is not a header and up to 3071 six-byte records";
  }
  return reason;
}

std::string CheckRecords(const TMonthData& data, std::string& reason) {
  const int days = TQuarterClock::DaysInMonth(data.MonthIndex);
  for (uint16_t i = 1; i <= data.Count; ++i) {
    const TQuarterRec& rec = data.Recs[i];
    if (rec.Minute / 1440 == 0) continue;  // a filler holds no quarter hour
    if (rec.Minute / 1440 > days) {
      return reason = "record " + std::to_string(i) + " is stamped on day " +
                      std::to_string(rec.Minute / 1440) + ", which the month does not have";
    }
  }
  return reason;
}

}  // namespace

bool MonthOfFileName(const std::string& path, MonthIndex& month) {
  return ParseMonthName(std::filesystem::path(path).filename().string(), month);
}

bool LoadMonthFile(const std::string& path, TMonthFile& file, std::string& reason) {
  reason.clear();
  file.Path = path;
  if (!MonthOfFileName(path, file.Month)) {
    reason = "not a month file name (like MAR2027.DAT)";
    return false;
  }
  if (!CheckSize(path, reason).empty()) return false;
  file.Data = std::make_unique<TMonthData>(file.Month, path);
  if (file.Data->LoadFailed) {
    reason = std::strerror(file.Data->LoadError);
    return false;
  }
  // A month that read nothing starts as a fresh image, marked to be written.
  if (file.Data->Dirty) {
    reason = "it vanished while it was being read";
    return false;
  }
  if (file.Data->HeaderMonth() != file.Month) {
    reason = "its header is for " + MonthFileName(file.Data->HeaderMonth()) + ", not " +
             MonthFileName(file.Month);
    return false;
  }
  return CheckRecords(*file.Data, reason).empty();
}
