// mdsim: a maximum-demand regulator on a pseudo-terminal or a serial device.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "build_config.h"
#include "mdsim/options.h"
#include "sim/civil_time.h"
#include "sim/month_dump.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "sim/serial_end.h"

namespace {

volatile sig_atomic_t StopRequested = 0;
volatile sig_atomic_t ReconfigureRequested = 0;
volatile sig_atomic_t DumpRequested = 0;

// Only notes which request came in. The work is done later by the main loop, because stdio and
// allocation are not allowed inside a handler.
void OnSignal(int sig) {
  if (sig == SIGUSR1) {
    ReconfigureRequested = 1;
  } else if (sig == SIGUSR2) {
    DumpRequested = 1;
  } else {
    StopRequested = 1;
  }
}

// The signals stay blocked except inside ppoll, so none can slip in between
// checking the flags and going to sleep.
sigset_t InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&blocked, sig);
  }
  signal(SIGPIPE, SIG_IGN);
  sigset_t original;
  // Blocks the five signals and keeps the mask from before. ppoll puts that mask in force while it
  // sleeps, which is the one time the handler gets to run.
  sigprocmask(SIG_BLOCK, &blocked, &original);
  return original;
}

// A station that has not said anything for this long is taken to be gone.
constexpr int64_t kStationGoneMicros = 3'000'000;
// How long to wait when the line reports a hang-up, before looking again.
constexpr int64_t kHangUpWaitMicros = 100'000;
// The regulator's clock is brought forward at least this often, so a dump
// is current even when nobody asks.
constexpr int64_t kMaxSleepMicros = 1'000'000;

// Runs the regulator, its link and the line in a single thread. Each turn sends what is due, moves
// the simulated clock on, serves signal requests, sleeps until input or the next answer, then
// reads. Since signals arrive only during the sleep, the flags can't change while a turn is
// working on them.
class Simulator {
 public:
  Simulator(const sim::SimOptions& options, int64_t start_seconds, sim::SerialEnd& line)
      : Options(options),
        Line(line),
        Device(options.Regulator, start_seconds),
        Clock{start_seconds, options.Rate},
        Link(Device, Clock, sim::LinkTiming{1200, static_cast<int64_t>(options.DelayMs) * 1000},
             options.Faults),
        BaseVt(options.Regulator.LimitVt),
        BaseNt(options.Regulator.LimitNt),
        Began(std::chrono::steady_clock::now()) {
    if (options.Verbose) {
      Link.Trace = [this](const std::string& line) {
        const sim::CivilTime t = sim::CivilFromSeconds(Device.WallAt(Device.Now()));
        std::fprintf(stderr, "mdsim %04d-%02d-%02d %02d:%02d:%02d %s\n", t.Year, t.Month, t.Day,
                     t.Hour, t.Minute, t.Second, line.c_str());
      };
    }
  }

  // Returns the exit status: 0, or 1 when the final dump failed.
  int Run(const sigset_t& wake_mask) {
    LastHeard = Micros();
    while (!StopRequested) {
      SendDue();
      // Brought up to date before the requests, so that a dump or a change of limits happens at
      // the current simulated time.
      Device.AdvanceTo(Clock.SecondsAt(Micros()));
      HandleRequests();
      Wait(wake_mask);
      Listen();
    }
    // Answers already due still go out before the last dump.
    SendDue();
    return Dump() ? 0 : 1;
  }

 private:
  // Microseconds since construction, from the steady clock, so that setting the machine's clock
  // disturbs neither the answer delays nor the simulated time.
  int64_t Micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 Began)
        .count();
  }

  // Bytes that nobody reads are lost once the line's buffer is full, as on
  // a real line with nobody listening.
  void SendDue() {
    const std::vector<uint8_t> due = Link.TakeDue(Micros());
    if (!due.empty() && write(Line.Fd(), due.data(), due.size()) < 0 && Options.Verbose) {
      std::perror("mdsim: write");
    }
  }

  void Wait(const sigset_t& wake_mask) {
    int64_t sleep = kMaxSleepMicros;
    // An answer already overdue gives 0, and ppoll then returns at once.
    if (const auto due = Link.NextDueMicros()) sleep = std::max<int64_t>(0, *due - Micros());
    pollfd fd{Line.Fd(), POLLIN, 0};
    nfds_t count = 1;
    // ppoll reports a hang-up whether asked to or not, so watching the line now would return
    // immediately and spin. With a count of 0 it merely sleeps, at most 100 ms, and clearing the
    // flag has the next turn look at the line again.
    if (HungUp) {
      sleep = std::min(sleep, kHangUpWaitMicros);
      count = 0;
      HungUp = false;
    }
    sleep = std::min(sleep, kMaxSleepMicros);
    // Splits microseconds into seconds and nanoseconds: 30'000 becomes 0 s and 30'000'000 ns, and
    // the longest sleep, 1'000'000, becomes 1 s and 0 ns.
    const timespec timeout{static_cast<time_t>(sleep / 1'000'000),
                           static_cast<long>(sleep % 1'000'000 * 1000)};
    // A timeout and a signal both leave Ready at 0, so Listen reads nothing and only checks how
    // long the station has been silent.
    Ready = ppoll(&fd, count, &timeout, &wake_mask) > 0 ? fd.revents : 0;
  }

  void Listen() {
    // Input is tested before the hang-up, so bytes still waiting on a line that was just closed
    // are read first.
    if (Ready & POLLIN) {
      uint8_t buffer[256];
      const ssize_t n = read(Line.Fd(), buffer, sizeof buffer);
      const int64_t now = Micros();
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) Link.Receive(buffer[i], now);
        LastHeard = now;
        Forgotten = false;
        return;
      }
      // Nothing to read after all, which is no hang-up. End of file and other errors fall through
      // to the line below.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      HungUp = true;
    } else if (Ready & (POLLHUP | POLLERR | POLLNVAL)) {
      HungUp = true;
    }
    // Done once per silence: Forgotten stays set until a byte arrives. A real serial device is
    // left alone.
    if (Line.IsPseudoTerminal() && !Forgotten && Micros() - LastHeard > kStationGoneMicros) {
      Line.ForgetStation();
      Forgotten = true;
    }
  }

  void HandleRequests() {
    if (ReconfigureRequested) {
      ReconfigureRequested = 0;
      // Switches between the starting limits and 110 percent of them, judged by VT alone: 400,250
      // becomes 440,275, and the next SIGUSR1 brings 400,250 back. A VT limit below 5 rounds to
      // itself (4 gives 4.4, so 4), and the raised values are then applied each time.
      const bool at_base = Device.Settings().LimitVt == BaseVt;
      const auto raised = [](uint16_t v) { return static_cast<uint16_t>(std::lround(v * 1.1)); };
      Device.ChangeLimits(at_base ? raised(BaseVt) : BaseVt, at_base ? raised(BaseNt) : BaseNt);
      std::fprintf(stderr, "mdsim: limits now %u kW VT, %u kW NT\n", Device.Settings().LimitVt,
                   Device.Settings().LimitNt);
    }
    if (DumpRequested) {
      DumpRequested = 0;
      Dump();
    }
  }

  bool Dump() {
    // Without a dump directory there is nothing to write, which counts as success and keeps the
    // exit status at 0.
    if (Options.DumpDir.empty()) return true;
    std::string error;
    if (sim::DumpMonths(Device, Options.DumpDir, &error)) return true;
    std::fprintf(stderr, "mdsim: %s\n", error.c_str());
    return false;
  }

  // Both references must outlive the simulator; main declares the two objects before it.
  const sim::SimOptions& Options;
  sim::SerialEnd& Line;
  // Device and Clock must stay declared ahead of Link, whose constructor is given both: members
  // are initialised in the order of declaration.
  sim::Regulator Device;
  sim::SimClock Clock;
  sim::RegulatorLink Link;
  uint16_t BaseVt;
  uint16_t BaseNt;
  std::chrono::steady_clock::time_point Began;
  int64_t LastHeard = 0;
  bool Forgotten = false;
  bool HungUp = false;
  short Ready = 0;
};

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions options;
  std::string error;
  if (!sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "mdsim: %s\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(sim::HelpText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("mdsim %s\n", MDSTATION_VERSION);
    return 0;
  }
  // Done before the line is opened, so a signal during start-up stays pending until the first
  // ppoll instead of ending the process midway.
  const sigset_t wake_mask = InstallSignals();
  sim::SerialEnd line;
  const bool opened = options.Device.empty() ? line.OpenPseudoTerminal(error)
                                             : line.OpenDevice(options.Device, error);
  if (!opened) {
    std::fprintf(stderr, "mdsim: %s\n", error.c_str());
    return 1;
  }
  // The regulator's time runs in standard time; --start is what its clock shows.
  const bool local = options.Regulator.LocalClock;
  int64_t start =
      local ? sim::StandardFromLocal(sim::LocalNowSeconds()) : sim::StandardNowSeconds();
  if (options.StartSeconds) {
    start = local ? sim::StandardFromLocal(*options.StartSeconds) : *options.StartSeconds;
  }
  Simulator simulator(options, start, line);
  std::printf("%s\n", line.StationPath().c_str());
  // Stdout is buffered in blocks when it is a pipe, so without the flush a program waiting for the
  // path would not get it while Run goes on.
  std::fflush(stdout);
  return simulator.Run(wake_mask);
}
