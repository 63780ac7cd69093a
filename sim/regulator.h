#pragma once
// The regulator as the station sees it through its answers: a clock, the load
// it measures and sheds in stages, the quarter-hour records of its current
// month and of the tail of its previous month, the monthly maxima per tariff
// and the payloads of the five answers. Time moves only through AdvanceTo, so
// tests and the executable decide how fast it runs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/load_profile.h"
#include "sim/load_script.h"
#include "sim/month_types.h"

namespace sim {

struct RegulatorSettings {
  std::array<uint8_t, 6> IdBytes{0x52, 0x4D, 0x08, 0x03, 0x01, 0x17};
  std::string IdText = "Regulator maxima RM-8";  // cut to 25 characters
  uint16_t LimitVt = 400;                        // kW
  uint16_t LimitNt = 250;                        // kW
  uint8_t StageCount = 8;
  uint8_t ApplianceCount = 12;
  uint8_t ChannelFlags = 0;  // bit 0: channel 1 reactive, bit 1: channel 2 reactive
  int KeepDays = 3;          // days of the previous month still held after it ends
  uint64_t Seed = 1;
  double PeakKw = 420;  // the plant's working-day peak before shedding
  double StageKw = 20;  // what each stage switches off
  int NtFromHour = 22;  // the low tariff runs from this hour ...
  int NtUntilHour = 6;  // ... to this one
  // A clock that follows the machine's zone, daylight saving and all; else
  // one that keeps the zone's standard time all year.
  bool LocalClock = false;
  // What the plant draws and sheds by script, from the start on; none: the profile alone.
  std::shared_ptr<const LoadScript> Script;
};

inline constexpr int kTariffVt = 0;
inline constexpr int kTariffNt = 1;
inline constexpr int kMaxRecordsPerAnswer = 42;
inline constexpr int kDeviceRecordEntries = 60;  // one per 15 s of a quarter hour

// The records the regulator holds for one month: positions First to
// First + Recs.size() - 1, counted from 0 at the month's first quarter hour.
struct HeldMonth {
  MonthNumber Month = kNoMonth;
  uint16_t First = 0;
  std::vector<QuarterRecord> Recs;
  uint16_t Count() const { return static_cast<uint16_t>(Recs.size()); }
};

struct Maximum {
  uint16_t Power = kNoValue;  // kW, kNoValue while the month has none
  uint32_t Stamp = 0;         // MonthStamp of the quarter hour's start
  int64_t QuarterStart = 0;
};

// What the regulator measures and does at one second.
struct Sample {
  double Channel1 = 0;  // kW after shedding
  double Channel2 = 0;
  uint8_t Stage = 0;
};

class Regulator {
 public:
  // Time runs in the zone's standard time, which never jumps: start_seconds
  // and AdvanceTo count in it. What the regulator's clock shows of it (its
  // stamps, its live clock, its months and tariffs) is WallAt.
  Regulator(const RegulatorSettings& settings, int64_t start_seconds);

  // Moves the clock forward (never back) and completes every quarter hour
  // that ends on the way.
  void AdvanceTo(int64_t seconds);
  int64_t Now() const { return NowSeconds; }
  // The regulator's clock at standard time seconds: the same for a
  // standard-time clock, the local time for one that follows the zone.
  int64_t WallAt(int64_t seconds) const;

  // A new configuration: the limits change and the next live answer tells
  // the station to read the configuration again.
  void ChangeLimits(uint16_t limit_vt, uint16_t limit_nt);

  const RegulatorSettings& Settings() const { return Config; }
  const HeldMonth& Current() const { return CurrentMonth; }
  const HeldMonth& Previous() const { return PreviousMonth; }
  const Maximum& MaximumOf(int tariff) const { return Maxima[tariff == kTariffNt ? 1 : 0]; }

  int TariffAt(int64_t seconds) const;
  uint16_t LimitAt(int64_t seconds) const;
  Sample SampleAt(int64_t seconds) const;

  // Answer payloads, everything after the status byte.
  std::vector<uint8_t> IdentificationPayload() const;
  std::vector<uint8_t> ConfigurationPayload() const;
  // Reports a configuration change once, then clears the flag.
  std::vector<uint8_t> LivePayload();
  // Records from position first on, at most count and at most 42; none when
  // the regulator does not hold that position of that month.
  std::vector<uint8_t> RecordsPayload(MonthNumber month, uint16_t first, uint8_t count) const;
  // Selector 0 the running quarter hour, 1 the last complete one, 2 and 3 the
  // quarter hours of the VT and NT maxima: a MonthStamp, then per 15 s the
  // consumption so far in percent of the limit and the stage.
  std::vector<uint8_t> DeviceRecordPayload(uint8_t selector) const;

 private:
  void CompleteQuarter(int64_t quarter_start);
  void StartMonth(MonthNumber month);
  QuarterRecord RecordOf(int64_t quarter_start) const;
  std::vector<uint8_t> QuarterEntries(int64_t quarter_start, int entries) const;
  void ApplyScript(int64_t seconds, Sample& sample) const;

  RegulatorSettings Config;
  LoadProfile Load;
  int64_t NowSeconds;
  int64_t NextQuarterEnd;
  int64_t ResetSeconds;
  int64_t ConfigSeconds;
  bool ReloadConfig = false;
  HeldMonth CurrentMonth;
  HeldMonth PreviousMonth;
  std::array<Maximum, 2> Maxima;
  // Where the script's seconds count from: the start.
  int64_t ScriptOrigin = 0;
};

}  // namespace sim
