#pragma once
// The station's end of a line whose far end is the simulated regulator, on
// the caller's time base in microseconds.

#include <algorithm>
#include <cstdint>
#include <deque>

#include "link/serial_line.h"
#include "platform/clock.h"
#include "sim/regulator_link.h"

class SimLine : public TSerialLine {
 public:
  SimLine(sim::RegulatorLink& far, const int64_t& nowMicros) : Far(far), NowMicros(nowMicros) {}

  bool ReadByte(uint8_t, uint16_t, uint8_t& b) override {
    for (uint8_t due : Far.TakeDue(NowMicros)) In.push_back(due);
    if (In.empty()) return false;
    b = In.front();
    In.pop_front();
    return true;
  }
  bool WriteByte(uint8_t, uint16_t, uint8_t b) override {
    Far.Receive(b, NowMicros);
    WireFree = std::max(WireFree, NowMicros) + kByteMicros;
    return true;
  }
  bool TransmitterEmpty(uint8_t) override { return NowMicros >= WireFree; }
  bool CtsActive(uint8_t) override { return false; }
  void RtsOn(uint8_t) override {}
  void RtsOff(uint8_t) override {}
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override {
    return static_cast<int32_t>(std::max<int64_t>(0, (WireFree - NowMicros + 999) / 1000));
  }
  int Descriptor(uint8_t) override { return -1; }

 private:
  static constexpr int64_t kByteMicros = 10'000'000 / 1200;
  sim::RegulatorLink& Far;
  const int64_t& NowMicros;
  int64_t WireFree = 0;
  std::deque<uint8_t> In;
};

// The same on the time base of the installed clock (a test's fake clock),
// for a station whose event loop moves that clock on.
class ClockedSimLine : public SimLine {
 public:
  ClockedSimLine(sim::RegulatorLink& far, int32_t startTicks)
      : SimLine(far, NowMicros), StartTicks(startTicks) {}

  bool ReadByte(uint8_t port, uint16_t timeout, uint8_t& b) override {
    Tick();
    return SimLine::ReadByte(port, timeout, b);
  }
  bool WriteByte(uint8_t port, uint16_t timeout, uint8_t b) override {
    Tick();
    return SimLine::WriteByte(port, timeout, b);
  }
  bool TransmitterEmpty(uint8_t port) override {
    Tick();
    return SimLine::TransmitterEmpty(port);
  }
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t port) override {
    Tick();
    return SimLine::MillisecondsUntilTransmitterEmpty(port);
  }

 private:
  void Tick() { NowMicros = (platform::CurrentClock().Ticks() - StartTicks) * 65536LL * 1'000'000 / 1193180; }

  int64_t NowMicros = 0;
  int32_t StartTicks;
};
