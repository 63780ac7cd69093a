/*
 * Runs a whole station against fakes and a fake clock, so that a test decides which bytes are
 * answered and when time passes. The fixture makes a scratch directory, moves into it and starts a
 * station there. Pass is one turn of the loop; Exchange repeats it to carry one request and its
 * answer, and Introduce uses two exchanges to bring the link to its first live request. What the
 * station reports collects in the public members of the front end and the feed, where tests read
 * it afterwards.
 */
#pragma once
// The station core alone: a fake line, a front end that writes down what it
// hears, a fake feed, real month files in a scratch directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/link_fakes.h"
#include "platform/clock.h"
#include "platform/ticks.h"
#include "station/station.h"

class FakeFrontEnd : public TStationEvents {
 public:
  void LiveDecoded(const TDeviceState& device) override {
    Events.push_back("live " + std::to_string(device.DeviceLive.AveragePower));
  }
  void MonthUpdated(uint16_t month) override { Events.push_back("month " + std::to_string(month)); }
  void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) override {
    Events.push_back("stored " + std::to_string(month.MonthIndex) + " " + std::to_string(first) +
                     " " + std::to_string(count));
  }
  void MonthFull(uint16_t month) override { Events.push_back("full " + std::to_string(month)); }
  void DeviceRecordDecoded(const TDeviceRecord& record) override { Records.push_back(record); }
  // Kept out of Events on purpose of order: tests look at the first and last entries, and an extra
  // one would shift them.
  void StateChanged() override {}
  void LineBusy(bool busy) override { Events.push_back(busy ? "busy" : "free"); }
  void OnlineChanged(bool online) override { Events.push_back(online ? "online" : "offline"); }
  bool FilesAllowed() override { return true; }
  void FileProblems(MonthIndex month, uint16_t,
                    const std::vector<TFileProblem>& problems) override {
    // Months add up over the calls, one entry per call, while NamedProblems holds the last call's
    // list alone.
    Named.push_back(month);
    NamedProblems = problems;
  }
  uint16_t AskRetryWrite() override {
    ++Asked;
    return 13;  // "Zrusit": kept in memory, retried quietly
  }
  bool SomeoneCanAnswer() const override { return CanAnswer; }
  bool Terminating() const override { return Stopping; }

  void EventFound(const TEventEntry& event) override { Found.push_back(event); }

  bool Has(const std::string& event) const {
    return std::find(Events.begin(), Events.end(), event) != Events.end();
  }

  std::vector<std::string> Events;
  std::vector<TDeviceRecord> Records;
  std::vector<MonthIndex> Named;
  std::vector<TFileProblem> NamedProblems;
  std::vector<TEventEntry> Found;
  int Asked = 0;
  bool CanAnswer = true;
  bool Stopping = false;
};

class FakeFeed : public TStationFeed {
 public:
  void LiveDecoded(const TDeviceState&, char, const TRegulatorClockWatch&) override { ++Live; }
  void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) override {
    Stored.push_back({month.MonthIndex, first, count});
  }
  void EventFound(const TEventEntry& event) override { Found.push_back(event); }
  void Service(const TStation&) override { ++Serviced; }
  int Descriptor() const override { return 42; }
  int MillisecondsUntilService() const override { return WantsMs; }
  bool Up() const override { return true; }

  int Live = 0;
  int Serviced = 0;
  // With -1 the feed asks for no wake-up at all; 0 means it wants service at once.
  int WantsMs = -1;
  std::vector<std::vector<int>> Stored;
  std::vector<TEventEntry> Found;
};

class StationTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs that run side by side out of each other's
  // directory.
  StationTest()
      : Dir(std::filesystem::temp_directory_path() /
            ("mdstation-core-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(Dir);
    OldDir = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    Restart(TStationSettings{TDataDirectory{Dir.string()}});
  }
  ~StationTest() override {
    Station->Cache.ReleaseAll();
    Station.reset();
    // The process moves back before the directory is deleted, so it is not left standing in one
    // that no longer exists.
    std::filesystem::current_path(OldDir);
    std::filesystem::remove_all(Dir);
  }

  // The station as the command line would start it.
  void Restart(const TStationSettings& settings) {
    // make_unique builds the new station before the assignment destroys the old one, so the old
    // cache lets go of its months while no second station is there yet.
    if (Station) Station->Cache.ReleaseAll();
    Station = std::make_unique<TStation>(Line, FrontEnd, settings);
    // The feed is not a constructor argument, so each new station has to be given it again.
    Station->Feed = &Feed;
  }

  int32_t Now() { return Clock->Ticks(); }

  // One pass of a front end's loop.
  void Pass() {
    Station->Step(Now());
    Station->ApplyWritePolicy(Now());
  }

  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& answer) {
    Line.Sent.clear();
    // The clock moves one tick at a time, and only while the link still has to wait. The bound of
    // 1000 turns a link that never sends into a failed check instead of a hang.
    for (int i = 0; i < 1000 && Station->Link.LinkState != lsReceiving; ++i) {
      if (Station->TicksUntilLinkStep(Now()) > 0) Clock->Advance(1);
      Pass();
    }
    // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value, which a function
    // with a result cannot do.
    EXPECT_EQ(Station->Link.LinkState, lsReceiving);
    const std::vector<uint8_t> request = Line.Sent;
    Line.Incoming.assign(answer.begin(), answer.end());
    // Time stands still while the answer is read, so no timeout can run out between its bytes.
    for (int i = 0; i < 1000 && !Line.Incoming.empty(); ++i) Pass();
    return request;
  }

  void Introduce() {
    Exchange(GoodAnswer(std::vector<uint8_t>(12, 'A')));
    Exchange(GoodAnswer(ConfigPayload(1000, 800)));
    // A failure here ends Introduce alone; the test that called it goes on.
    ASSERT_EQ(Station->Link.RequestKind, rqLive);
  }

  std::vector<uint8_t> Live(const LiveMonths& months, uint16_t averagePower = 0) {
    std::vector<uint8_t> p = LivePayload(months);
    PutWord(p, 9, averagePower);
    return p;
  }

  std::filesystem::path Dir;
  std::filesystem::path OldDir;
  // Members are built in the order they are declared, so the fake clock is in place before the
  // constructor's body starts the station.
  platform::ScopedFakeClock Clock{1000};
  FakeSerialLine Line;
  FakeFrontEnd FrontEnd;
  FakeFeed Feed;
  std::unique_ptr<TStation> Station;
};
