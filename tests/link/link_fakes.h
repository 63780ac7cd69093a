#pragma once
// Test doubles for the link: a serial line with a scripted far end, a host
// that records what the link asked of the application, and a fixture that
// runs the polling machine on the fake clock in a fresh directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"
#include "link/live_texts.h"
#include "platform/clock.h"
#include "platform/ticks.h"
#include "protocol/answers.h"
#include "station/month_following.h"
#include "store/month_cache.h"

class FakeSerialLine : public TSerialLine {
 public:
  bool ReadByte(uint8_t port, uint16_t, uint8_t& b) override {
    Ports.push_back(port);
    if (Incoming.empty()) return false;
    b = Incoming.front();
    Incoming.pop_front();
    return true;
  }
  bool WriteByte(uint8_t port, uint16_t, uint8_t b) override {
    Ports.push_back(port);
    if (Busy) return false;
    Sent.push_back(b);
    return true;
  }
  bool TransmitterEmpty(uint8_t) override { return Empty; }
  bool CtsActive(uint8_t) override { return false; }
  void RtsOn(uint8_t) override { Rts = true; }
  void RtsOff(uint8_t) override { Rts = false; }
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override { return MsUntilEmpty; }
  int Descriptor(uint8_t) override { return 7; }

  std::deque<uint8_t> Incoming;
  std::vector<uint8_t> Sent;
  std::vector<uint8_t> Ports;
  bool Busy = false;
  bool Empty = true;
  bool Rts = false;
  int32_t MsUntilEmpty = 0;
};

class FakeLinkHost : public TLinkHost {
 public:
  // The device state as a station keeps it.
  void Identified(const TIdentification& identification) override {
    Device.Identification = identification;
  }
  void Configured(const TDeviceConfig& config) override { Device.DeviceConfig = config; }
  // The months followed in cache as a station follows them, from now on afresh.
  void Follow(TMonthCache& cache) { Following = std::make_unique<TMonthFollowing>(cache); }
  TRecordsWanted LiveValues(const TDeviceLive& live) override {
    Device.DeviceLive = live;
    return Following ? Following->Follow(live, Device.DeviceConfig.ChannelFlags) : TRecordsWanted{};
  }
  void RecordsDecoded(std::span<const TQuarterRec> records) override {
    if (!Following) return;
    if (Following->Store(records).Full) MonthFull(Following->ActiveMonth());
  }
  // The texts the screen would show, taken from the device state as the event finds it.
  void LiveDecoded() override {
    for (const TLiveValue& value : ::LiveTexts(Device.DeviceConfig, Device.DeviceLive))
      LiveTexts.emplace_back(value.Id, value.Text);
  }
  void MonthUpdated() override { Months.push_back(Following ? Following->ActiveMonth() : 0); }
  void MonthFull(uint16_t month) {
    FullMonths.push_back(month);
    if (OnMonthFull) OnMonthFull();
  }
  void DeviceRecordDecoded(const TDeviceRecord& record) override { Records.push_back(record); }
  void StateChanged() override { ++UpdateCount; }
  void LineBusy(bool busy) override { QuitEnabled = !busy; }
  void OnlineChanged(bool online) override { OnlineChanges.push_back(online); }
  bool FilesAllowed() override { return Files; }

  std::unique_ptr<TMonthFollowing> Following;
  TDeviceState Device;
  std::vector<std::pair<uint16_t, std::string>> LiveTexts;
  std::vector<uint16_t> Months;
  std::vector<TDeviceRecord> Records;
  std::vector<uint16_t> FullMonths;
  std::vector<bool> OnlineChanges;
  std::function<void()> OnMonthFull;
  int UpdateCount = 0;
  bool QuitEnabled = true;
  bool Files = true;
};

// An answer frame on the wire: length, status, payload, checksum.
inline std::vector<uint8_t> AnswerFrame(uint8_t status, const std::vector<uint8_t>& payload) {
  // Built byte by byte: GCC 12 takes an insert into a vector it knows to
  // hold two bytes for a copy out of bounds.
  std::vector<uint8_t> frame;
  frame.reserve(payload.size() + 3);
  frame.push_back(static_cast<uint8_t>(payload.size() + 1));
  frame.push_back(status);
  for (uint8_t b : payload) frame.push_back(b);
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  frame.push_back(sum);
  return frame;
}

inline std::vector<uint8_t> GoodAnswer(const std::vector<uint8_t>& payload) {
  return AnswerFrame(0x80, payload);
}

inline void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes[at] = static_cast<uint8_t>(v);
  bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLong(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  PutWord(bytes, at, static_cast<uint16_t>(v));
  PutWord(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

inline std::vector<uint8_t> ConfigPayload(uint16_t limitVt, uint16_t limitNt,
                                          uint8_t channelFlags = 0) {
  std::vector<uint8_t> p(kConfigPayload, 0);
  p[17] = 4;
  p[18] = 12;
  p[19] = channelFlags;
  PutWord(p, 20, limitVt);
  PutWord(p, 22, limitNt);
  return p;
}

// The live-data fields that decide the month bookkeeping; the rest are plain.
struct LiveMonths {
  uint16_t Current = 0xFFFF;
  uint16_t Previous = 0xFFFF;
  uint16_t CurrentRecords = 0;
  uint16_t PreviousRecords = 0;
  uint16_t PreviousFirst = 0;
  uint8_t ReloadConfig = 0;
};

inline std::vector<uint8_t> LivePayload(const LiveMonths& m) {
  std::vector<uint8_t> p(kLivePayload, 0);
  p[0] = m.ReloadConfig;
  PutWord(p, 13, 0xFFFF);
  PutWord(p, 15, 0xFFFF);
  PutWord(p, 25, m.Current);
  PutWord(p, 27, m.Previous);
  PutWord(p, 29, m.CurrentRecords);
  PutWord(p, 31, m.PreviousRecords);
  PutWord(p, 33, m.PreviousFirst);
  return p;
}

// n records numbered from position first: minute first + i, readings i and 2i.
inline std::vector<uint8_t> RecordsPayload(uint16_t first, int n) {
  std::vector<uint8_t> p(static_cast<size_t>(6 * n), 0);
  for (int i = 0; i < n; ++i) {
    PutWord(p, 6 * i, static_cast<uint16_t>(1440 + first + i));
    PutWord(p, 6 * i + 2, static_cast<uint16_t>(first + i));
    PutWord(p, 6 * i + 4, static_cast<uint16_t>(2 * (first + i)));
  }
  return p;
}

inline uint16_t MonthOf(int year, int month) {
  return static_cast<uint16_t>(year * 12 + month - 1);
}

// Runs in a fresh temporary directory with the fake clock, settings at their defaults.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest()
      : Dir(std::filesystem::temp_directory_path() /
            ("mdlink-" + std::to_string(getpid()) + "-" + std::to_string(++Serial()))),
        Cache(TDataDirectory{Dir.string()}, [this] {
          ++RetryAsked;
          return RetryAnswer;
        }) {
    std::filesystem::create_directories(Dir);
    OldDir = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    Relink(TLinkSettings{});
  }
  ~LinkTest() override {
    Cache.ReleaseAll();
    Link.reset();
    std::filesystem::current_path(OldDir);
    std::filesystem::remove_all(Dir);
  }

  static int& Serial() {
    static int serial = 0;
    return serial;
  }

  // What the front ends pass to the link: the installed clock's interval ticks.
  int32_t Now() { return GetTicks(); }
  // A link of its own settings in place of the fixture's.
  void Relink(const TLinkSettings& settings) {
    Host.Follow(Cache);
    Link = std::make_unique<TLink>(Line, Host, settings);
  }
  void Step() { Link->Step(Now()); }

  // Steps, letting the clock run whenever the link has nothing to do at
  // once, until the request has left and the link listens. Returns its bytes.
  std::vector<uint8_t> NextRequest() {
    Line.Sent.clear();
    for (int i = 0; i < 1000 && Link->LinkState != lsReceiving; ++i) {
      if (Link->TicksUntilNextStep(Now()) > 0) Clock->Advance(1);
      Step();
    }
    EXPECT_EQ(Link->LinkState, lsReceiving);
    return Line.Sent;
  }

  // Delivers bytes one per step and steps until the link is idle again.
  void Deliver(const std::vector<uint8_t>& bytes) {
    Line.Incoming.assign(bytes.begin(), bytes.end());
    for (int i = 0; i < 1000 && Link->LinkState == lsReceiving && !Line.Incoming.empty(); ++i)
      Step();
  }

  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& answer) {
    std::vector<uint8_t> request = NextRequest();
    Deliver(answer);
    return request;
  }

  // Identification and configuration, so that live data is asked next.
  void Introduce(uint8_t channelFlags = 0) {
    Exchange(GoodAnswer(std::vector<uint8_t>(12, 'A')));
    Exchange(GoodAnswer(ConfigPayload(1000, 800, channelFlags)));
    ASSERT_EQ(Link->RequestKind, rqLive);
  }

  std::filesystem::path Dir;
  std::filesystem::path OldDir;
  uint16_t RetryAnswer = 13;
  int RetryAsked = 0;
  platform::ScopedFakeClock Clock{1000};
  FakeSerialLine Line;
  FakeLinkHost Host;
  TMonthCache Cache;
  std::unique_ptr<TLink> Link;
};
