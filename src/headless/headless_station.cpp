#include "headless/headless_station.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "build_config.h"
#include "link/serial_port.h"
#include "link/settings.h"
#include "platform/clock.h"
#include "platform/ticks.h"

namespace {

// Why the device is not there, empty while it is.
std::string LineProblem() {
  if (Port == 0 || PortDescriptor(Port) >= 0) return "";
  std::string problem = "the device " + PortDevice(Port) + " is gone";
  const std::string error = PortError(Port);
  if (!error.empty()) problem += " (" + error + ")";
  return problem;
}

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

}  // namespace

THeadlessStation::THeadlessStation(TSerialLine& line, THeadlessBackend& backend,
                                   TStationJournal& journal)
    : Station(line, *this, TStationSettings{}), backend_(backend), journal_(journal) {
  if (Station.TimerDescriptor() >= 0) backend_.WatchDescriptor(Station.TimerDescriptor());
}

THeadlessStation::~THeadlessStation() {
  if (!Station.WritingBack()) {
    std::vector<std::string> notes;
    WriteBackMonths(notes);
  }
  backend_.UnwatchDescriptor(lineFd_);
  backend_.UnwatchDescriptor(feedFd_);
  backend_.UnwatchDescriptor(Station.TimerDescriptor());
}

void THeadlessStation::Run() {
  while (Pass()) backend_.Wait(WaitMs(GetTicks()));
}

// A termination ends the station once no request drives the line, so that
// the regulator is never left with half a request; the pass that sees it
// still runs whole.
bool THeadlessStation::Pass() {
  Station.ClearWakeTimer();
  const int32_t now = GetTicks();
  const bool end = Terminating() && !lineBusy_;
  Station.Step(now);
  Follow(feedFd_, Station.FeedDescriptor());
  Follow(lineFd_, Station.LineDescriptor());
  Station.ApplyWritePolicy(now);
  Observe();
  return !end;
}

// At most a second: due months are saved on time whatever the link does.
int THeadlessStation::WaitMs(int32_t now) {
  constexpr int kLongestWaitMs = 1000;
  int32_t ticks = Station.TicksUntilLinkStep(now);
  const int32_t feedTicks = Station.TicksUntilFeedService();
  if (feedTicks >= 0) ticks = std::min(ticks, feedTicks);
  if (ticks == INT32_MAX) return kLongestWaitMs;
  return std::min(kLongestWaitMs, platform::TicksToMilliseconds(std::max<int32_t>(ticks, 0)));
}

void THeadlessStation::Follow(int& watched, int fd) {
  if (fd == watched) return;
  backend_.UnwatchDescriptor(watched);
  backend_.WatchDescriptor(fd);
  watched = fd;
}

void THeadlessStation::Observe() {
  std::vector<TStationJournal::TWriteState> writes;
  for (const TMonthData* m = Station.Cache.OpenMonths; m != nullptr; m = m->Next) {
    writes.push_back({m->MonthIndex, m->SaveFailing, m->SaveError});
  }
  journal_.WriteStates(writes);
  // The journal puts its own "mdstation: " in front.
  for (const std::string& note : Station.Cache.TakeNotes())
    journal_.Line(note.substr(note.find(' ') + 1));
  journal_.PreviousMonth(Station.Link.PreviousMonth, Station.Link.PreviousMonthHeld,
                         Station.Link.PreviousMonthCount);
  const int signal = backend_.TerminationSignal();
  if (signal != 0 && !stopping_) {
    stopping_ = true;
    journal_.Line(std::string("stopping on SIG") + sigabbrev_np(signal));
  }
}

void THeadlessStation::OnlineChanged(bool online) {
  journal_.LinkOnlineChanged(online, LineProblem());
}

void THeadlessStation::MonthFull(uint16_t) {
  journal_.Line("Prekroceny rozsah suboru ...");
}

void THeadlessStation::FileProblems(MonthIndex month, uint16_t count,
                                    const std::vector<TFileProblem>& problems) {
  journal_.FileProblems(month, count, problems);
}

uint16_t THeadlessStation::AskRetryWrite() {
  constexpr uint16_t kKeepAndRetry = 13;  // what "Zrusit" answers on a screen
  return kKeepAndRetry;
}

int RunHeadlessStation(TSerialLine& line, TStationFeed* feed, const std::string& started,
                       TStationJournal& journal) {
  THeadlessBackend backend;
  if (!backend.Failure().empty()) {
    journal.Line(backend.Failure());
    return 1;
  }
  bool allWritten = true;
  {
    THeadlessStation station(line, backend, journal);
    station.Station.Feed = feed;
    journal.Line("started: " + started + ", directory " + CurrentDirectory() + ", version " +
                 MDSTATION_VERSION);
    station.Run();
    std::vector<std::string> notes;
    allWritten = station.WriteBackMonths(notes);
    // The journal puts its own "mdstation: " in front.
    for (const std::string& note : notes) journal.Line(note.substr(note.find(' ') + 1));
    if (feed != nullptr) feed->End();
    station.Station.Feed = nullptr;
  }
  backend.Restore();
  journal.Line(allWritten ? "stopped" : "stopped, a month not in its own file");
  return allWritten ? 0 : 1;
}
