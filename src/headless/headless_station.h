#pragma once
// The station without a screen: the same application object, link, cache and
// decoder as on the terminal, on a backend that never reads one. What the
// screen station would show in a box goes to the journal instead, and what it
// would ask is answered by policy: a month that cannot be written keeps its
// records in memory and is tried again, never given up.

#include <string>

#include "frame/monitor_app.h"
#include "headless/headless_backend.h"
#include "headless/station_journal.h"

class THeadlessStation : public TMonitorApp {
 public:
  THeadlessStation(TSerialLine& line, THeadlessBackend& backend, TStationJournal& journal);

  void Idle() override;
  void MonthFull(uint16_t month) override;
  void FileProblems(MonthIndex month, uint16_t count,
                    const std::vector<TFileProblem>& problems) override;
  // Nobody is there to answer "Chyba zapisu !": the records stay in memory
  // and the write is retried, the journal says so.
  bool SomeoneCanAnswer() const override { return false; }

 private:
  void Observe();

  THeadlessBackend& backend_;
  TStationJournal& journal_;
  bool stopping_ = false;
};

// Runs the station on the open port until a termination signal; started
// names the port and device for the first line. Returns the exit code: 0,
// or 1 when a month could not be written at the end (and was rescued).
int RunHeadlessStation(TSerialLine& line, TStationFeed* feed, const std::string& started,
                       TStationJournal& journal);

// A journal line for stderr: the program's name first, and the local time
// unless the service manager's journal, which keeps its own, takes the line.
std::string JournalLine(const std::string& text, bool withTime);
