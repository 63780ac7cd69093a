/*
 * Simulates a load-shedding regulator that averages its draw into quarter-hour records, tracks a
 * maximum for each tariff and builds the payloads of its answers. Samples are computed afresh from
 * the load profile and the optional script; only records, maxima, settings and clock positions are
 * stored. The constructor replays the past through AdvanceTo, which completes each quarter that
 * has ended and turns the month. Later calls move the clock on the same way, and the payload
 * methods read the state at that moment. Months, stamps and tariff hours go through WallAt, while
 * intervals are counted in the unconverted seconds.
 */
#include "sim/regulator.h"

#include <algorithm>
#include <cmath>

#include "sim/civil_time.h"

namespace sim {

namespace {

constexpr int kSampleSeconds = 15;
constexpr size_t kIdTextLimit = 25;

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLong(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v & 0xFFFF));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}

// Stops at 0xFFFE because 0xFFFF is kNoValue, and a reading must not look like a missing one.
uint16_t Kilowatts(double kw) {
  return static_cast<uint16_t>(std::clamp(std::lround(kw), 0L, 0xFFFEL));
}

// Days of the clock's calendar, not a count of records: on a clock that
// follows daylight saving the day of the autumn change holds 100 quarter
// hours, so 96 a day would lose the month's first hour.
void KeepLastDays(HeldMonth& held, int days) {
  // With 10 days kept of a 31-day month, firstDay is 22. First grows by the number of records
  // erased, so First plus an index into Recs stays the record's position in the month.
  const int firstDay = DaysInMonth(held.Month / 12, held.Month % 12 + 1) - days + 1;
  const auto kept =
      std::find_if(held.Recs.begin(), held.Recs.end(),
                   [firstDay](const QuarterRecord& r) { return r.Minute / 1440 >= firstDay; });
  held.First = static_cast<uint16_t>(held.First + (kept - held.Recs.begin()));
  held.Recs.erase(held.Recs.begin(), kept);
}

int64_t QuarterStartOf(int64_t seconds) {
  // Rounds down for negative seconds too, where a single remainder would round towards zero.
  const int64_t rest = ((seconds % kSecondsPerQuarter) + kSecondsPerQuarter) % kSecondsPerQuarter;
  return seconds - rest;
}

}  // namespace

Regulator::Regulator(const RegulatorSettings& settings, int64_t start_seconds)
    : Config(settings), Load(settings.Seed, settings.PeakKw) {
  if (Config.IdText.size() > kIdTextLimit) Config.IdText.resize(kIdTextLimit);
  // Must be set before the replay below. Seconds before it are negative in script time, where a
  // script has no steps, so the replayed past comes from the profile.
  ScriptOrigin = start_seconds;
  // The regulator was reset at the start of the month before the one it
  // starts in, so it already holds a full previous month and the current
  // month up to the start time, as a device that has run for weeks would.
  const MonthNumber month = MonthNumberAt(WallAt(start_seconds));
  // A start on 15 March gives a reset at the beginning of 1 February.
  const int64_t reset = MonthStartSeconds(static_cast<MonthNumber>(month - 1));
  ResetSeconds = Config.LocalClock ? StandardFromLocal(reset) : reset;
  ConfigSeconds = ResetSeconds + kSecondsPerDay + 8 * 3600;
  // AdvanceTo ignores times that are not later than NowSeconds, so the clock has to stand at the
  // reset before the replay.
  NowSeconds = ResetSeconds;
  NextQuarterEnd = ResetSeconds + kSecondsPerQuarter;
  CurrentMonth.Month = MonthNumberAt(WallAt(ResetSeconds));
  AdvanceTo(start_seconds);
}

int64_t Regulator::WallAt(int64_t seconds) const {
  return Config.LocalClock ? LocalFromStandard(seconds) : seconds;
}

void Regulator::AdvanceTo(int64_t seconds) {
  if (seconds <= NowSeconds) return;
  // A quarter whose end equals seconds is already over: at exactly 10:15:00 the one from 10:00 is
  // recorded. A long jump completes the quarters one by one, oldest first.
  while (NextQuarterEnd <= seconds) {
    CompleteQuarter(NextQuarterEnd - kSecondsPerQuarter);
    NextQuarterEnd += kSecondsPerQuarter;
  }
  // The month turns with the clock, before its first quarter hour is done.
  const MonthNumber month = MonthNumberAt(WallAt(seconds));
  if (month != CurrentMonth.Month) StartMonth(month);
  NowSeconds = seconds;
}

// Moves the configuration stamp to now and raises the flag that the next LivePayload reports.
// Records already stored keep their values.
void Regulator::ChangeLimits(uint16_t limit_vt, uint16_t limit_nt) {
  Config.LimitVt = limit_vt;
  Config.LimitNt = limit_nt;
  ConfigSeconds = NowSeconds;
  ReloadConfig = true;
}

// The current month becomes the previous one, trimmed to its last KeepDays days, and the maxima
// start again. It must run before the new month's first record is added, or that record would land
// in the old month.
void Regulator::StartMonth(MonthNumber month) {
  PreviousMonth = CurrentMonth;
  if (Config.KeepDays <= 0) {
    PreviousMonth = HeldMonth{};
  } else {
    KeepLastDays(PreviousMonth, Config.KeepDays);
  }
  CurrentMonth = HeldMonth{};
  CurrentMonth.Month = month;
  Maxima = {};
}

void Regulator::CompleteQuarter(int64_t quarter_start) {
  const MonthNumber month = MonthNumberAt(WallAt(quarter_start));
  // Needed when one AdvanceTo jumps past a month's end, as the constructor's replay does. If
  // AdvanceTo has already turned the month, this finds nothing to do.
  if (month != CurrentMonth.Month) StartMonth(month);
  const QuarterRecord rec = RecordOf(quarter_start);
  CurrentMonth.Recs.push_back(rec);
  // The tariff at the quarter's start decides which maximum the whole quarter counts for: 0 is VT,
  // 1 is NT.
  Maximum& max = Maxima[TariffAt(quarter_start) == kTariffNt ? 1 : 0];
  // An unset maximum holds 0xFFFF, which no reading could exceed, so it is tested apart. On a tie
  // the earlier quarter stays.
  if (max.Power == kNoValue || rec.Value1 > max.Power) {
    max.Power = rec.Value1;
    max.Stamp = MonthStampAt(WallAt(quarter_start));
    max.QuarterStart = quarter_start;
  }
}

// A window whose start is later than its end runs over midnight: from 22 until 6 covers hours 22,
// 23 and 0 to 5. Equal hours give an empty window, so VT applies all day.
int Regulator::TariffAt(int64_t seconds) const {
  const int hour = CivilFromSeconds(WallAt(seconds)).Hour;
  const bool low = Config.NtFromHour > Config.NtUntilHour
                       ? (hour >= Config.NtFromHour || hour < Config.NtUntilHour)
                       : (hour >= Config.NtFromHour && hour < Config.NtUntilHour);
  return low ? kTariffNt : kTariffVt;
}

uint16_t Regulator::LimitAt(int64_t seconds) const {
  return TariffAt(seconds) == kTariffNt ? Config.LimitNt : Config.LimitVt;
}

Sample Regulator::SampleAt(int64_t seconds) const {
  const double demand = Load.DemandAt(seconds);
  // Shedding starts a little below the limit, as a regulator keeps a margin.
  const double excess = demand - 0.95 * LimitAt(seconds);
  Sample s;
  // With a limit of 1000, stages of 50 kW and a demand of 1080, the excess is 130, so ceil(2.6) =
  // 3 stages leave 930 kW. StageCount caps the number, and the test of StageKw prevents a division
  // by zero.
  if (excess > 0 && Config.StageKw > 0) {
    s.Stage = static_cast<uint8_t>(
        std::min<double>(Config.StageCount, std::ceil(excess / Config.StageKw)));
  }
  s.Channel1 = std::max(0.0, demand - s.Stage * Config.StageKw);
  ApplyScript(seconds, s);
  // Comes after the script, so that a scripted load moves channel 2 as well.
  s.Channel2 = Load.SecondChannelAt(seconds, s.Channel1);
  return s;
}

// The script's load is what channel 1 draws after shedding, and its stage
// what the regulator shows, each where the script says anything yet.
void Regulator::ApplyScript(int64_t seconds, Sample& sample) const {
  if (!Config.Script) return;
  if (const auto load = Config.Script->LoadAt(seconds - ScriptOrigin)) sample.Channel1 = *load;
  if (const auto stage = Config.Script->StageAt(seconds - ScriptOrigin)) sample.Stage = *stage;
}

// A quarter hour's record is the mean of its sixty 15-second samples, stamped
// with the quarter's start.
QuarterRecord Regulator::RecordOf(int64_t quarter_start) const {
  double sum1 = 0;
  double sum2 = 0;
  // Samples lie at the ends of the 15-second steps, so i runs from 1. LivePayload and
  // QuarterEntries use the same positions and therefore see the same values under unchanged
  // limits.
  for (int i = 1; i <= kDeviceRecordEntries; ++i) {
    const Sample s = SampleAt(quarter_start + i * kSampleSeconds);
    sum1 += s.Channel1;
    sum2 += s.Channel2;
  }
  return QuarterRecord{MinuteOfMonthAt(WallAt(quarter_start)),
                       Kilowatts(sum1 / kDeviceRecordEntries),
                       Kilowatts(sum2 / kDeviceRecordEntries)};
}

std::vector<uint8_t> Regulator::IdentificationPayload() const {
  std::vector<uint8_t> out(Config.IdBytes.begin(), Config.IdBytes.end());
  out.insert(out.end(), Config.IdText.begin(), Config.IdText.end());
  return out;
}

// The order of the calls is the layout of the answer, 24 bytes in all; the zero bytes hold their
// places and must stay.
std::vector<uint8_t> Regulator::ConfigurationPayload() const {
  std::vector<uint8_t> out(8, 0);
  PutLong(out, MonthStampAt(WallAt(ConfigSeconds)));
  PutLong(out, MonthStampAt(WallAt(ResetSeconds)));
  out.push_back(0);
  out.push_back(Config.StageCount);
  out.push_back(Config.ApplianceCount);
  out.push_back(Config.ChannelFlags);
  PutWord(out, Config.LimitVt);
  PutWord(out, Config.LimitNt);
  return out;
}

// Reading has an effect: the reload flag is sent once and then cleared, so a change of limits
// shows in one live answer.
std::vector<uint8_t> Regulator::LivePayload() {
  const int64_t quarter = QuarterStartOf(NowSeconds);
  const int period = static_cast<int>(NowSeconds - quarter);
  const Sample now = SampleAt(NowSeconds);
  // Counts the samples already reached. At 50 seconds into the quarter it is 3, and the average
  // covers seconds 15, 30 and 45; before second 15 the present value serves as the average.
  const int done = period / kSampleSeconds;
  double average = now.Channel1;
  if (done > 0) {
    double sum = 0;
    for (int i = 1; i <= done; ++i) sum += SampleAt(quarter + i * kSampleSeconds).Channel1;
    average = sum / done;
  }
  std::vector<uint8_t> out;
  out.push_back(ReloadConfig ? 1 : 0);
  ReloadConfig = false;
  PutLong(out, MonthStampAt(WallAt(NowSeconds)));
  PutWord(out, static_cast<uint16_t>(period));
  PutWord(out, Kilowatts(now.Channel1));
  PutWord(out, Kilowatts(average));
  out.push_back(now.Stage);
  out.push_back(static_cast<uint8_t>(TariffAt(NowSeconds)));
  PutWord(out, Maxima[0].Power);
  PutWord(out, Maxima[1].Power);
  PutLong(out, Maxima[0].Stamp);
  PutLong(out, Maxima[1].Stamp);
  PutWord(out, CurrentMonth.Month);
  PutWord(out, PreviousMonth.Month);
  PutWord(out, CurrentMonth.Count());
  PutWord(out, PreviousMonth.Count());
  PutWord(out, PreviousMonth.Month == kNoMonth ? 0 : PreviousMonth.First);
  return out;
}

// The argument first is a position in the month, not an index into Recs. If the held records begin
// at 2016, position 2020 is Recs[4]. A month not held, or a position already dropped, gives an
// empty payload, and a request past the end gives fewer records than asked.
std::vector<uint8_t> Regulator::RecordsPayload(MonthNumber month, uint16_t first,
                                               uint8_t count) const {
  std::vector<uint8_t> out;
  const HeldMonth* held = nullptr;
  if (month != kNoMonth && month == CurrentMonth.Month) held = &CurrentMonth;
  if (month != kNoMonth && month == PreviousMonth.Month) held = &PreviousMonth;
  if (held == nullptr || first < held->First) return out;
  const size_t begin = first - held->First;
  const size_t wanted = std::min<size_t>(count, kMaxRecordsPerAnswer);
  for (size_t i = begin; i < held->Recs.size() && i < begin + wanted; ++i) {
    PutWord(out, held->Recs[i].Minute);
    PutWord(out, held->Recs[i].Value1);
    PutWord(out, held->Recs[i].Value2);
  }
  return out;
}

std::vector<uint8_t> Regulator::QuarterEntries(int64_t quarter_start, int entries) const {
  std::vector<uint8_t> out;
  // The limit at the quarter's start serves for all its entries.
  const uint16_t limit = LimitAt(quarter_start);
  double energy = 0;
  for (int i = 1; i <= entries; ++i) {
    const Sample s = SampleAt(quarter_start + i * kSampleSeconds);
    energy += s.Channel1;
    // Consumption so far against what the limit allows for the whole quarter.
    uint8_t percent = 255;
    if (limit > 0) {
      // With a limit of 100 and a steady 100 kW, 30 samples sum to 3000 of 60 * 100, which gives
      // 50. The cap at 254 keeps 255 for a limit of zero.
      percent = static_cast<uint8_t>(
          std::min(254L, std::lround(100.0 * energy / (kDeviceRecordEntries * limit))));
    }
    out.push_back(percent);
    out.push_back(s.Stage);
  }
  return out;
}

// Selector 0 is the running quarter, 1 the one before it, and 2 and 3 the quarters of the VT and
// NT maxima. AnswerFor refuses larger selectors before calling. The entries are not stored but
// computed again from the quarter's start.
std::vector<uint8_t> Regulator::DeviceRecordPayload(uint8_t selector) const {
  const int64_t running = QuarterStartOf(NowSeconds);
  int64_t quarter = 0;
  int entries = 0;
  bool known = true;
  switch (selector) {
    case 0:
      quarter = running;
      // Only steps that have ended count: 100 seconds into the quarter give 6 entries.
      entries = static_cast<int>((NowSeconds - running) / kSampleSeconds);
      break;
    case 1:
      quarter = running - kSecondsPerQuarter;
      entries = kDeviceRecordEntries;
      break;
    default: {
      const Maximum& max = Maxima[selector == 3 ? 1 : 0];
      known = max.Power != kNoValue;
      quarter = max.QuarterStart;
      entries = kDeviceRecordEntries;
      break;
    }
  }
  std::vector<uint8_t> out;
  // Without a maximum there is no quarter to show, so the answer is a zero stamp and no entries.
  if (!known) {
    PutLong(out, 0);
    return out;
  }
  PutLong(out, MonthStampAt(WallAt(quarter)));
  const std::vector<uint8_t> rows = QuarterEntries(quarter, entries);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace sim
