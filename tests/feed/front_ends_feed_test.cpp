// The same regulator through the screen front end and through the headless
// one: the feed of either publishes the same records, with a full disk too,
// when every month file write fails and the records live only in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feed/station_backlog.h"
#include "frame/monitor_app.h"
#include "frame/station_fixture.h"
#include "headless/headless_station.h"
#include "link/sim_line.h"
#include "platform/ticks.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "station/station.h"
#include "store/scripted_file_ops.h"
#include "store/temp_dir.h"

namespace {

const int64_t kStart = sim::MonthStartSeconds(sim::MonthNumberOf(2024, 3)) + 86400 + 12 * 3600;
constexpr int kPassLimit = 3000000;

// A feed whose broker takes every record at once: what the station
// publishes, in order, through the backlog the real feed keeps.
class TRecordingFeed : public TStationFeed {
 public:
  void LiveDecoded(const TDeviceState&, char, const TRegulatorClockWatch&) override {}
  void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) override {
    if (!backlog_ || count == 0) return;
    backlog_->Stored(month.MonthIndex, static_cast<uint16_t>(first + count - 1));
    Publish();
  }
  void Service(const TStation& station) override {
    if (!backlog_ && station.HasPort())
      backlog_ = StationBacklog(station, [](const std::string&) {});
    Publish();
  }
  int Descriptor() const override { return -1; }
  int MillisecondsUntilService() const override { return -1; }
  bool Up() const override { return true; }

  std::vector<std::string> Published;

 private:
  void Publish() {
    if (!backlog_) return;
    uint32_t key = 0;
    std::string json;
    while (backlog_->Next(key, json)) {
      Published.push_back(json);
      backlog_->Acknowledged(key);
    }
  }

  std::unique_ptr<TRecordBacklog> backlog_;
};

// What both front ends run: a regulator a day and a half into March, whose
// months the station fetches, then an hour of the regulator's time more.
struct TScenario {
  explicit TScenario(bool diskFull) : DiskFull(diskFull) {}

  // Runs pass (one pass of a front end's loop) until the station holds what
  // the regulator holds and the feed has published it, moves the regulator
  // on, and runs until that is held and published too.
  void Run(const TStation& station, const std::function<void()>& pass) {
    std::optional<ScriptedFileOps> ops;
    std::optional<platform::ScopedFileOps> scoped;
    if (DiskFull) {
      ops.emplace();
      ops->Fail(ScriptedFileOps::kWrite, ENOSPC);
      scoped.emplace(*ops);
    }
    RunUntilCaughtUp(station, pass);
    Regulator.AdvanceTo(kStart + 3600);
    RunUntilCaughtUp(station, pass);
  }

  void RunUntilCaughtUp(const TStation& station, const std::function<void()>& pass) {
    for (int passes = 0; !CaughtUp(station) && passes < kPassLimit; ++passes) pass();
  }

  bool CaughtUp(const TStation& station) const {
    const TMonthData* current = station.Cache.FindMonth(Regulator.Current().Month);
    return current != nullptr && current->Count == Regulator.Current().Count() &&
           !station.Following.PreviousMonthHeld && Feed.Published.size() >= Expected();
  }

  // Every record of both months the regulator holds, fillers left out.
  std::size_t Expected() const {
    return Regulator.Current().Count() + Regulator.Previous().Count();
  }

  const bool DiskFull;
  platform::ScopedFakeClock Clock{TickOfSecond(10 * 3600)};
  sim::Regulator Regulator{sim::RegulatorSettings{}, kStart};
  sim::RegulatorLink Far{Regulator, sim::SimClock{kStart, 0.0}, sim::LinkTiming{}, {}};
  ClockedSimLine Line{Far, Clock->Ticks()};
  TRecordingFeed Feed;
};

std::vector<std::string> ThroughTheScreen(bool diskFull) {
  tv::TTestBackend backend;
  backend.MaxEmptyWaits = 2000000;
  // "Zrusit": the records stay in memory and the write is tried again, as
  // the headless station does unasked.
  backend.WhenEmpty = [&backend] {
    if (QuestionShown(backend)) ClickGiveUp(backend);
  };
  TStationSurroundings surroundings(backend);
  // Inside the directory, so that the feed's last word goes there too.
  TScenario scenario(diskFull);
  {
    TMonitorApp app(scenario.Line, TStationSettings{});
    app.TerminationProbe = [] { return 0; };
    app.SetSaverTimeout(0);
    app.BuildMainWindow();
    app.Feed = &scenario.Feed;
    scenario.Run(app.Station, [&app] { tv::RunPasses(app, 1); });
    app.Feed = nullptr;
  }
  return scenario.Feed.Published;
}

std::vector<std::string> ThroughTheHeadlessStation(bool diskFull) {
  TempDir dir;
  TScenario scenario(diskFull);
  THeadlessBackend backend;
  std::vector<std::string> journal;
  TStationJournal lines([&journal](const std::string& text) { journal.push_back(text); });
  {
    THeadlessStation station(scenario.Line, backend, lines, TStationSettings{});
    station.Station.Feed = &scenario.Feed;
    scenario.Run(station.Station, [&] {
      station.Pass();
      // The wait as the loop's, on the fake clock.
      const int ms = station.WaitMs(scenario.Clock->Ticks());
      if (ms > 0) scenario.Clock->Advance(std::max<int32_t>(1, platform::MillisecondsToTicks(ms)));
    });
    station.Station.Feed = nullptr;
  }
  backend.Restore();
  return scenario.Feed.Published;
}

class FrontEndsFeedTest : public ::testing::TestWithParam<bool> {};

TEST_P(FrontEndsFeedTest, BothFrontEndsPublishTheSameRecords) {
  const std::vector<std::string> screen = ThroughTheScreen(GetParam());
  const std::vector<std::string> headless = ThroughTheHeadlessStation(GetParam());
  TScenario reference(GetParam());
  reference.Regulator.AdvanceTo(kStart + 3600);
  EXPECT_EQ(screen.size(), reference.Expected());
  EXPECT_EQ(headless.size(), screen.size());
  EXPECT_EQ(headless, screen);
}

INSTANTIATE_TEST_SUITE_P(Disk, FrontEndsFeedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Full" : "WithRoom");
                         });

}  // namespace
