#pragma once
// The station's end of a line whose far end is the simulated regulator, on
// the caller's time base in microseconds.

#include <algorithm>
#include <cstdint>
#include <deque>

#include "link/serial_line.h"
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
