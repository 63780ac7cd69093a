#include "report/month_events.h"

#include <sys/stat.h>

#include <algorithm>

#include "report/month_file.h"
#include "store/quarter_clock.h"

namespace {

std::string LineNumbers(const std::vector<int>& lines) {
  std::string text;
  for (int line : lines) text += (text.empty() ? "" : ", ") + std::to_string(line);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The entries of a neighbour month's file: its own report tells its faults.
std::vector<TEventEntry> QuietlyRead(const std::string& path) {
  TEventFile file;
  std::string error;
  if (!Exists(path) || !ReadEventFile(path, file, error)) return {};
  return file.Entries;
}

}  // namespace

bool LoadEventFile(const std::string& path, TEventFile& file, std::ostream& err, bool& failed) {
  std::string error;
  if (!ReadEventFile(path, file, error)) {
    err << "mdreport: " << path << ": " << error << "\n";
    failed = true;
    return false;
  }
  if (!file.BadLines.empty()) {
    err << "mdreport: " << path << ": " << (file.BadLines.size() == 1 ? "line " : "lines ")
        << LineNumbers(file.BadLines)
        << (file.BadLines.size() == 1 ? " is not an event" : " are not events")
        << " (docs/event-log-format.md); left out\n";
    failed = true;
  }
  if (file.TornTail) {
    err << "mdreport: " << path
        << ": its last line was cut short (a write the station did not finish); left out\n";
  }
  return true;
}

std::string EventFileBeside(const std::string& monthPath, MonthIndex month) {
  return DirectoryOf(monthPath) + "/" + EventFileName(month);
}

std::optional<TStageFigures> MonthStages(const std::string& monthPath, MonthIndex month, time_t now,
                                         std::ostream& err, bool& failed) {
  const std::string path = EventFileBeside(monthPath, month);
  if (!Exists(path)) return std::nullopt;
  TEventFile file;
  if (!LoadEventFile(path, file, err, failed)) return std::nullopt;
  const time_t from = TQuarterClock::LocalMidnight(month, 1);
  const time_t end = TQuarterClock::LocalMidnight(month, TQuarterClock::DaysInMonth(month) + 1);
  TStageStatistics statistics(from, std::min(end, now));
  const std::vector<TEventEntry> before =
      month > 0 ? QuietlyRead(EventFileBeside(monthPath, static_cast<MonthIndex>(month - 1)))
                : std::vector<TEventEntry>();
  if (!before.empty()) statistics.Add(before.back());
  for (const TEventEntry& e : file.Entries) statistics.Add(e);
  const std::vector<TEventEntry> after =
      QuietlyRead(EventFileBeside(monthPath, static_cast<MonthIndex>(month + 1)));
  if (!after.empty()) statistics.Add(after.front());
  return statistics.Finish();
}
