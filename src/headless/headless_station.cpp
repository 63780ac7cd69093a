#include "headless/headless_station.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "build_config.h"
#include "link/serial_port.h"
#include "link/settings.h"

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
    : TMonitorApp(line), backend_(backend), journal_(journal) {
  TerminationProbe = [this] { return backend_.TerminationSignal(); };
}

void THeadlessStation::Idle() {
  TMonitorApp::Idle();
  Observe();
}

void THeadlessStation::Observe() {
  std::vector<TStationJournal::TWriteState> writes;
  for (const TMonthData* m = Cache.OpenMonths; m != nullptr; m = m->Next) {
    writes.push_back({m->MonthIndex, m->SaveFailing, m->SaveError});
  }
  journal_.WriteStates(writes);
  // The journal puts its own "mdstation: " in front.
  for (const std::string& note : Cache.TakeNotes()) journal_.Line(note.substr(note.find(' ') + 1));
  journal_.LinkStatus(LinkStatusChar, LineProblem());
  journal_.PreviousMonth(Link.PreviousMonth, Link.PreviousMonthHeld, Link.PreviousMonthCount);
  const int signal = backend_.TerminationSignal();
  if (signal != 0 && !stopping_) {
    stopping_ = true;
    journal_.Line(std::string("stopping on SIG") + sigabbrev_np(signal));
  }
}

void THeadlessStation::MonthFull(uint16_t) {
  journal_.Line("Prekroceny rozsah suboru ...");
}

void THeadlessStation::FileProblems(MonthIndex month, uint16_t count,
                                    const std::vector<TFileProblem>& problems) {
  journal_.FileProblems(month, count, problems);
}

int RunHeadlessStation(TSerialLine& line, TStationFeed* feed, const std::string& started,
                       TStationJournal& journal) {
  THeadlessBackend backend;
  if (!backend.Failure().empty()) {
    journal.Line(backend.Failure());
    return 1;
  }
  tv::InstallBackend(&backend);
  bool allWritten = true;
  {
    THeadlessStation station(line, backend, journal);
    station.Feed = feed;
    // Nobody looks at the screen, so nothing guards it.
    station.SetSaverTimeout(0);
    station.BuildMainWindow();
    journal.Line("started: " + started + ", directory " + CurrentDirectory() + ", version " +
                 MDSTATION_VERSION);
    station.Run();
    std::vector<std::string> notes;
    allWritten = station.WriteBackMonths(notes);
    // The journal puts its own "mdstation: " in front.
    for (const std::string& note : notes) journal.Line(note.substr(note.find(' ') + 1));
    station.Feed = nullptr;
  }
  tv::InstallBackend(nullptr);
  backend.Restore();
  journal.Line(allWritten ? "stopped" : "stopped, a month not in its own file");
  return allWritten ? 0 : 1;
}

std::string JournalLine(const std::string& text, bool withTime) {
  std::string line = "mdstation: ";
  if (withTime) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    line = stamp + line;
  }
  return line + text;
}
