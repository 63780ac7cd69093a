/*
 * Drives the station core from a poll loop and turns its callbacks into journal lines. Each pass
 * steps the core, points the wait at the descriptors the core now holds, applies the write policy
 * and reports the state; WaitMs then bounds the sleep until the next pass. The backend records a
 * termination signal, and the loop ends on a pass that starts with the line free.
 * RunHeadlessStation wraps this with the start and stop lines, the final write-back and the exit
 * code.
 */
#include "headless/headless_station.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "build_config.h"
#include "link/serial_port.h"
#include "platform/clock.h"
#include "platform/ticks.h"

namespace {

// Why the device is not there, empty while it is.
std::string LineProblem(uint8_t port) {
  // Port 0 never gives a problem, so for it the journal falls back to its own "no answer to three
  // requests".
  if (port == 0 || PortDescriptor(port) >= 0) return "";
  std::string problem = "the device " + PortDevice(port) + " is gone";
  const std::string error = PortError(port);
  if (!error.empty()) problem += " (" + error + ")";
  return problem;
}

}  // namespace

// Station is declared before the private members, so it receives *this while they are not yet
// constructed: its constructor must not call back into events that use them. backend_ must stay
// declared before the two followed descriptors, whose callbacks reach it through this.
THeadlessStation::THeadlessStation(TSerialLine& line, THeadlessBackend& backend,
                                   TStationJournal& journal, const TStationSettings& settings)
    : Station(line, *this, settings),
      backend_(backend),
      journal_(journal),
      lineFd_(FollowedByWait()),
      feedFd_(FollowedByWait()) {
  if (Station.TimerDescriptor() >= 0) backend_.WatchDescriptor(Station.TimerDescriptor());
}

THeadlessStation::~THeadlessStation() {
  // RunHeadlessStation has already written back by now; this covers a station destroyed without
  // that. The notes gathered here are not journalled.
  if (!Station.WritingBack()) {
    std::vector<std::string> notes;
    WriteBackMonths(notes);
  }
  // The backend must outlive the station, since letting go of the descriptors still goes through
  // backend_.
  lineFd_.Follow(-1);
  feedFd_.Follow(-1);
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
  // Decided before the step, from the busy state the previous pass left. A signal that comes in
  // during the step is therefore acted on by a later pass, after another wait.
  const bool end = Terminating() && !lineBusy_;
  Station.Step(now);
  // Followed anew after each step, which may have changed the descriptors, so that the coming wait
  // polls the current ones.
  feedFd_.Follow(Station.FeedDescriptor());
  lineFd_.Follow(Station.LineDescriptor());
  Station.ApplyWritePolicy(now);
  Observe();
  return !end;
}

// At most a second: due months are saved on time whatever the link does.
int THeadlessStation::WaitMs(int32_t now) {
  constexpr int kLongestWaitMs = 1000;
  int32_t ticks = Station.TicksUntilLinkStep(now);
  const int32_t feedTicks = Station.TicksUntilFeedService();
  // A negative value means the feed sets no deadline. With the link due in 40 ticks, a feed value
  // of 5 gives 5 and a value of -1 leaves 40.
  if (feedTicks >= 0) ticks = std::min(ticks, feedTicks);
  // INT32_MAX left after the minimum means neither side has a deadline; it is caught here before
  // the conversion to milliseconds. An overdue step, say -2 ticks, becomes 0 below and the poll
  // returns at once.
  if (ticks == INT32_MAX) return kLongestWaitMs;
  return std::min(kLongestWaitMs, platform::TicksToMilliseconds(std::max<int32_t>(ticks, 0)));
}

TFollowedDescriptor THeadlessStation::FollowedByWait() {
  return TFollowedDescriptor([this](int fd) { backend_.WatchDescriptor(fd); },
                             [this](int fd) { backend_.UnwatchDescriptor(fd); });
}

// The list is built afresh and handed over on each pass, even when empty: a failing file that is
// missing from it is how the journal learns that the file was written.
void THeadlessStation::Observe() {
  std::vector<TStationJournal::TWriteState> writes;
  for (const TMonthData* m = Station.Cache.OpenMonths; m != nullptr; m = m->Next) {
    writes.push_back({m->MonthIndex, m->SaveFailing, m->SaveError});
  }
  const TEventLog& events = Station.EventLog;
  // The event file goes by its name, so the month 0 in its entry is not used.
  if (!events.FailingFile().empty())
    writes.push_back({0, true, events.FailingError(), events.FailingFile()});
  // Once is enough: from then on each new event gives up the oldest.
  if (events.Dropped() > 0 && !toldDropped_) {
    toldDropped_ = true;
    journal_.Line(std::to_string(TEventLog::kMaxWaiting) +
                  " events wait for a file that cannot be written: the oldest are given up");
  }
  journal_.WriteStates(writes);
  // The journal puts its own "mdstation: " in front.
  for (const std::string& note : Station.Cache.TakeNotes())
    journal_.Line(note.substr(note.find(' ') + 1));
  journal_.PreviousMonth(Station.Following.PreviousMonth, Station.Following.PreviousMonthHeld,
                         Station.Following.PreviousMonthCount);
  const int signal = backend_.TerminationSignal();
  // The loop can run on for several passes while a request holds the line; the flag keeps this to
  // one line. sigabbrev_np gives the name without its prefix, so SIGTERM arrives as "TERM".
  if (signal != 0 && !stopping_) {
    stopping_ = true;
    journal_.Line(std::string("stopping on SIG") + sigabbrev_np(signal));
  }
}

void THeadlessStation::OnlineChanged(bool online) {
  journal_.LinkOnlineChanged(online, LineProblem(Station.Settings.Port));
}

void THeadlessStation::RegulatorClockOff(bool off, long offsetSeconds) {
  if (!off) {
    journal_.Line("the regulator's clock is within a minute of the PC's again");
    return;
  }
  // The sign goes into the wording and the division drops the odd seconds: -150 reads "2 min
  // behind".
  const long minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  journal_.Line("the regulator's clock is " + std::to_string(minutes) + " min " +
                (offsetSeconds < 0 ? "behind" : "ahead of") +
                " the PC's: its quarter hours are not the utility meter's (set it on the "
                "regulator)");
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
                       TStationJournal& journal, const TStationSettings& settings) {
  THeadlessBackend backend;
  if (!backend.Failure().empty()) {
    journal.Line(backend.Failure());
    return 1;
  }
  bool allWritten = true;
  {
    // The inner block destroys the station before Restore, so the signals stay held during the
    // write-back and the destructor still has its backend.
    THeadlessStation station(line, backend, journal, settings);
    station.Station.Feed = feed;
    journal.Line("started: " + started + ", directory " + FullPath(settings.Directory.Path) +
                 ", version " + MDSTATION_VERSION);
    station.Run();
    std::vector<std::string> notes;
    allWritten = station.WriteBackMonths(notes);
    // The journal puts its own "mdstation: " in front.
    for (const std::string& note : notes) journal.Line(note.substr(note.find(' ') + 1));
    if (feed != nullptr) feed->End();
    // The destructor runs at the end of this block; from here on the station no longer points to
    // the caller's feed.
    station.Station.Feed = nullptr;
  }
  backend.Restore();
  journal.Line(allWritten ? "stopped" : "stopped, a month not in its own file");
  return allWritten ? 0 : 1;
}
