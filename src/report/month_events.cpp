/*
 * Reads event files for the reports and draws a month's stage figures from them. MonthStages
 * fetches the month's own file and its two neighbours through Find, which keeps every path it was
 * asked for, found or not, and feeds their entries in time order to the statistics. Faults go to
 * the error stream through TellFaults, which LoadEventFile shares.
 */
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

void TellFaults(const std::string& path, const TEventFile& file, std::ostream& err, bool& failed) {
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
}

}  // namespace

bool LoadEventFile(const std::string& path, TEventFile& file, std::ostream& err, bool& failed) {
  std::string error;
  if (!ReadEventFile(path, file, error)) {
    err << "mdreport: " << path << ": " << error << "\n";
    failed = true;
    return false;
  }
  TellFaults(path, file, err, failed);
  return true;
}

std::string EventFileBeside(const std::string& monthPath, MonthIndex month) {
  return DirectoryOf(monthPath) + "/" + EventFileName(month);
}

// The entry is made even for a file that is absent or unreadable, so the disk is not asked again.
// The returned pointer stays good while other files are added, because a std::map does not move
// its elements; MonthStages relies on that.
const TEventFile* TEventFiles::Find(const std::string& path, bool tell) {
  auto [it, added] = files_.try_emplace(path);
  TEntry& entry = it->second;
  if (added && Exists(path)) {
    TEventFile file;
    if (ReadEventFile(path, file, entry.Error)) entry.File = std::move(file);
  }
  // A file first read as a neighbour keeps its faults untold until its own month asks, and they
  // are told once.
  if (tell && !entry.Told) {
    entry.Told = true;
    if (!entry.Error.empty()) {
      err_ << "mdreport: " << path << ": " << entry.Error << "\n";
      failed_ = true;
    } else if (entry.File) {
      TellFaults(path, *entry.File, err_, failed_);
    }
  }
  return entry.File ? &*entry.File : nullptr;
}

std::optional<TStageFigures> TEventFiles::MonthStages(const std::string& monthPath,
                                                      MonthIndex month, time_t now) {
  const TEventFile* file = Find(EventFileBeside(monthPath, month), true);
  if (file == nullptr) return std::nullopt;
  const time_t from = TQuarterClock::LocalMidnight(month, 1);
  // The day after the last is the first of the next month, so the end is exclusive.
  const time_t end = TQuarterClock::LocalMidnight(month, TQuarterClock::DaysInMonth(month) + 1);
  // The log's times are whole seconds: a line of the second that runs has
  // happened, and a report run just after a shed must count it.
  TStageStatistics statistics(from, std::min(end, now + 1));
  const TEventFile* before =
      month > 0 ? Find(EventFileBeside(monthPath, static_cast<MonthIndex>(month - 1)), false)
                : nullptr;
  // The last entry of the month before gives the state in force at midnight; it must go in ahead
  // of the month's own entries.
  if (before != nullptr && !before->Entries.empty()) statistics.Add(before->Entries.back());
  for (const TEventEntry& e : file->Entries) statistics.Add(e);
  const TEventFile* after =
      Find(EventFileBeside(monthPath, static_cast<MonthIndex>(month + 1)), false);
  // The next month's first entry can close a stage still running at the end of this one.
  if (after != nullptr && !after->Entries.empty()) statistics.Add(after->Entries.front());
  return statistics.Finish();
}
