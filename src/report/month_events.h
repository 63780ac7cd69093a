#pragma once
// The station's event log as the reports read it: through the store's one
// reader, with a file's bad lines and a torn last line told once, and a
// month's stage figures drawn from the file beside its month file.

#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "report/stage_statistics.h"
#include "store/event_log_format.h"

// Reads path. Bad lines are named on err and set failed, for the file is not
// what the station writes; a torn last line, which a crash leaves, is only
// told. False (named on err, failed set) when the file cannot be read.
bool LoadEventFile(const std::string& path, TEventFile& file, std::ostream& err, bool& failed);

// The event file of month in the directory of the month file at monthPath.
std::string EventFileBeside(const std::string& monthPath, MonthIndex month);

// The event files the months of a report read, each read once although the
// months before and after it read its ends too.
class TEventFiles {
 public:
  TEventFiles(std::ostream& err, bool& failed) : err_(err), failed_(failed) {}

  // The figures of month from the event file beside its month file, carried
  // in from the month before's file and ended by the next month's where they
  // lie there too; nothing where the month has no event file. now cuts the
  // month that is running.
  std::optional<TStageFigures> MonthStages(const std::string& monthPath, MonthIndex month,
                                           time_t now);

 private:
  struct TEntry {
    std::optional<TEventFile> File;  // none where there is no file or it cannot be read
    std::string Error;
    bool Told = false;
  };
  // The file at path; its faults told only when the report is about it.
  const TEventFile* Find(const std::string& path, bool tell);

  std::ostream& err_;
  bool& failed_;
  std::map<std::string, TEntry> files_;
};
