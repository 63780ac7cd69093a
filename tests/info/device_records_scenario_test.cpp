// The device-record dialog against the simulated regulator in process: F7
// sends the request over the line by itself, and what the regulator keeps
// for its running quarter hour is what the list shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "frame/monitor_app.h"
#include "frame/station_fixture.h"
#include "info/record_list.h"
#include "platform/melody.h"
#include "platform/ticks.h"
#include "platform/tone.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "text/format.h"
#include "toolkit/commands.h"
#include "tv/core/desktop.h"

namespace {

// The station's end of a line whose far end is the simulated regulator, on
// the time base of the fake clock.
class TSimLine : public TSerialLine {
 public:
  TSimLine(sim::RegulatorLink& far, int32_t startTicks) : Far(far), StartTicks(startTicks) {}

  bool ReadByte(uint8_t, uint16_t, uint8_t& b) override {
    for (uint8_t due : Far.TakeDue(Now())) In.push_back(due);
    if (In.empty()) return false;
    b = In.front();
    In.pop_front();
    return true;
  }
  bool WriteByte(uint8_t, uint16_t, uint8_t b) override {
    Far.Receive(b, Now());
    Sent.push_back(b);
    WireFree = std::max(WireFree, Now()) + kByteMicros;
    return true;
  }
  bool TransmitterEmpty(uint8_t) override { return Now() >= WireFree; }
  bool CtsActive(uint8_t) override { return false; }
  void RtsOn(uint8_t) override {}
  void RtsOff(uint8_t) override {}
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override {
    return static_cast<int32_t>(std::max<int64_t>(0, (WireFree - Now() + 999) / 1000));
  }
  int Descriptor(uint8_t) override { return -1; }

  std::string Sent;

 private:
  static constexpr int64_t kByteMicros = 10'000'000 / 1200;
  int64_t Now() const {
    return (platform::CurrentClock().Ticks() - StartTicks) * 65536LL * 1'000'000 / 1193180;
  }

  sim::RegulatorLink& Far;
  int32_t StartTicks;
  int64_t WireFree = 0;
  std::deque<uint8_t> In;
};

// Seven and a half minutes into a quarter hour: thirty entries of 15 s.
const int64_t kStart =
    sim::MonthStartSeconds(sim::MonthNumberOf(2024, 3)) + 86400 + 12 * 3600 + 450;

class DeviceRecordsScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surroundings_.emplace(backend);
    platform::InstallToneBackend(&tones);
    app = std::make_unique<TMonitorApp>(line, TStationSettings{});
    app->TerminationProbe = [] { return 0; };
    // The regulator's months take a while to fetch; nothing here is about the saver.
    app->SetSaverTimeout(0);
    app->BuildMainWindow();
  }
  void TearDown() override {
    app.reset();
    platform::InstallToneBackend(nullptr);
    surroundings_.reset();
  }

  TRecordList* List() {
    auto* dialog = dynamic_cast<tv::TGroup*>(tv::TProgram::DeskTop->Current);
    if (dialog == nullptr) return nullptr;
    return dynamic_cast<TRecordList*>(
        dialog->FirstThat([](tv::TView* v) { return dynamic_cast<TRecordList*>(v) != nullptr; }));
  }

  platform::ScopedFakeClock clock{TickOfSecond(10 * 3600)};
  tv::TTestBackend backend;
  platform::TRecordingTones tones;
  sim::Regulator regulator{sim::RegulatorSettings{}, kStart};
  sim::RegulatorLink far{regulator, sim::SimClock{kStart, 0.0}, sim::LinkTiming{}, {}};
  TSimLine line{far, clock->Ticks()};
  std::unique_ptr<TMonitorApp> app;

 private:
  std::optional<TStationSurroundings> surroundings_;
};

TEST_F(DeviceRecordsScenarioTest, FSevenFetchesTheRunningQuarterHourAndListsIt) {
  enum { kConnecting, kWaiting, kClosed } phase = kConnecting;
  size_t sentBefore = 0;
  std::vector<std::string> rows;
  std::string stamp;
  int focused = -1;
  int waited = 0;
  backend.WhenEmpty = [&] {
    if (phase == kConnecting && tv::TView::CommandEnabled(cmRecords)) {
      sentBefore = line.Sent.size();
      backend.PushKey(tv::kbF7);
      phase = kWaiting;
    } else if (phase == kWaiting && List() != nullptr && List()->Range > 0) {
      app->Flush();
      for (int r = 0; r < 11; ++r) rows.push_back(backend.Text(6, 10 + r, 20));
      stamp = backend.Text(34, 4, 16);
      focused = List()->Focused;
      backend.PushKey(tv::kbEsc);
      phase = kClosed;
    } else if (phase == kWaiting && ++waited == 20000) {
      // Nothing came: close, and let the checks below say what is missing.
      backend.PushKey(tv::kbEsc);
      phase = kClosed;
    }
  };
  // The station first reads the regulator's identification and
  // configuration and fetches its months, an answer at a time.
  for (int pass = 0; pass < 200000 && phase != kClosed; ++pass) tv::RunPasses(*app, 1);
  backend.WhenEmpty = nullptr;
  ASSERT_EQ(phase, kClosed);

  // The request went out by itself: kind 4 for selector 0.
  const std::string request("\x03\x00\x04\x00\x04", 5);
  EXPECT_NE(line.Sent.find(request, sentBefore), std::string::npos);

  const std::vector<uint8_t> payload = regulator.DeviceRecordPayload(0);
  ASSERT_EQ(payload.size(), 4u + 2 * 30);
  EXPECT_EQ(stamp, "02.03.2024 12:00");
  EXPECT_EQ(focused, 29);
  ASSERT_EQ(rows.size(), 11u);
  for (int r = 0; r < 11; ++r) {
    const uint8_t value = payload[4 + 2 * r];
    const std::string shown = value == 255 ? "***" : NumStr(value, 3);
    EXPECT_EQ(rows[r], MinSecText(static_cast<uint16_t>(15 * (r + 1)), ':') + "   " + shown +
                           " %   # " + ZeroPad(payload[5 + 2 * r], 2))
        << r;
  }
  // The main window's day list sounds its rising tune for every month it
  // takes meanwhile; the dialog's own falling one sounds once.
  int falling = 0;
  for (size_t i = 0; i + kDeviceRecordMelody.size() <= tones.Notes.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < kDeviceRecordMelody.size(); ++k) {
      same = same &&
             tones.Notes[i + k].Hertz == NoteHertz(0, static_cast<uint8_t>(kDeviceRecordMelody[k]));
    }
    falling += same ? 1 : 0;
  }
  EXPECT_EQ(falling, 1);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmShowRecord));
}

}  // namespace
