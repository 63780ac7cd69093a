#pragma once
// The station without a screen: the station core in a plain poll() loop.
// What the screen station would show in a box goes to the journal instead,
// and what it would ask is answered by policy: a month that cannot be
// written keeps its records in memory and is tried again, never given up.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "headless/headless_backend.h"
#include "headless/station_journal.h"
#include "link/serial_line.h"
#include "station/followed_descriptor.h"
#include "station/station.h"
#include "station/station_events.h"
#include "station/station_feed.h"
#include "station/station_settings.h"

class THeadlessStation : public TStationEvents {
 public:
  THeadlessStation(TSerialLine& line, THeadlessBackend& backend, TStationJournal& journal,
                   const TStationSettings& settings);
  // Writes back what WriteBackMonths has not.
  ~THeadlessStation() override;

  // Steps the core until a termination signal finds the line free.
  void Run();
  // One pass of that loop; false once the station is to end.
  bool Pass();
  // How long the loop may wait after a pass at tick now.
  int WaitMs(int32_t now);
  // After Run: writes every open month back, rescuing what cannot be
  // written; notes get a line each. True when every month reached its own file.
  bool WriteBackMonths(std::vector<std::string>& notes) { return Station.WriteBackMonths(notes); }

  // TStationEvents: the journal takes what the screen would show.
  void LiveDecoded(const TDeviceState&) override {}
  void RegulatorClockOff(bool off, long offsetSeconds) override;
  void RegulatorClockNotKept(const std::string& reason) override { journal_.Line(reason); }
  void MonthUpdated(uint16_t) override {}
  void RecordsStored(const TMonthData&, uint16_t, uint16_t) override {}
  void MonthFull(uint16_t month) override;
  void DeviceRecordDecoded(const TDeviceRecord&) override {}
  void StateChanged() override {}
  void LineBusy(bool busy) override { lineBusy_ = busy; }
  void OnlineChanged(bool online) override;
  void EventFound(const TEventEntry& event) override { journal_.Event(event); }
  // No question is ever on a screen that would keep files from being touched.
  bool FilesAllowed() override { return true; }
  void FileProblems(MonthIndex month, uint16_t count,
                    const std::vector<TFileProblem>& problems) override;
  // Nobody is there to answer "Chyba zapisu !": the records stay in memory
  // and the write is retried, the journal says so.
  uint16_t AskRetryWrite() override;
  bool SomeoneCanAnswer() const override { return false; }
  bool Terminating() const override { return backend_.TerminationSignal() != 0; }

  TStation Station;

 private:
  TFollowedDescriptor FollowedByWait();
  void Observe();

  THeadlessBackend& backend_;
  TStationJournal& journal_;
  TFollowedDescriptor lineFd_;
  TFollowedDescriptor feedFd_;
  bool lineBusy_ = false;
  bool stopping_ = false;
  bool toldDropped_ = false;
};

// Runs the station on the open port until a termination signal; started
// names the port and device for the first line. Returns the exit code: 0,
// or 1 when a month could not be written at the end (and was rescued).
int RunHeadlessStation(TSerialLine& line, TStationFeed* feed, const std::string& started,
                       TStationJournal& journal, const TStationSettings& settings);
