/*
 * Checks a simulated regulator through its held months and the payloads it builds from them.
 * Constructing it at a fixed time already fills in the records up to then, and AdvanceTo adds one
 * for each quarter hour that ends. The tests decode payloads with Word and Long at fixed offsets
 * and compare times against Stamp. LivePayload changes state, since it reports a limit change once
 * and then clears it, so the order of calls matters there.
 */
#include "sim/regulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scoped_time_zone.h"
#include "sim/civil_time.h"

namespace sim {
namespace {

int64_t At(const char* text) { return *ParseCivil(text); }

uint16_t Word(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
// The low word comes first. In a full time stamp that word is the minute within the month, and the
// high word is the month number.
uint32_t Long(const std::vector<uint8_t>& p, size_t at) {
  return Word(p, at) | (static_cast<uint32_t>(Word(p, at + 2)) << 16);
}
// Days count from 1, so the first quarter hour of a month is 1440, not 0. The largest value, day
// 31 at 23:59, is 46,079 and fits in 16 bits.
uint16_t Stamp(int day, int hour, int minute) {
  return static_cast<uint16_t>(day * 1440 + hour * 60 + minute);
}

// Offsets in the live payload.
constexpr size_t kReload = 0, kClock = 1, kPeriod = 5, kStage = 11, kTariff = 12, kMaxVt = 13,
                 kMaxNt = 15, kMaxTimeVt = 17, kMaxTimeNt = 21, kCurrent = 25, kPrevious = 27,
                 kCurrentCount = 29, kPreviousCount = 31, kPreviousFirst = 33;

TEST(RegulatorTest, StartsWithItsCurrentMonthAndTheTailOfThePreviousOne) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 14:07"));
  const HeldMonth& cur = r.Current();
  EXPECT_EQ(cur.Month, MonthNumberOf(2027, 3));
  EXPECT_EQ(cur.First, 0);
  // Nine whole days and 14 hours make 920 records. The quarter hour from 14:00 is still running at
  // 14:07 and is left out.
  ASSERT_EQ(cur.Count(), 9 * 96 + 14 * 4);
  EXPECT_EQ(cur.Recs.front().Minute, 1440);
  EXPECT_EQ(cur.Recs.back().Minute, Stamp(10, 13, 45));

  const HeldMonth& prev = r.Previous();
  EXPECT_EQ(prev.Month, MonthNumberOf(2027, 2));
  // First is the position within the whole month of the oldest record still held: 25 days of 96
  // come before 26 February, so it is 2400.
  EXPECT_EQ(prev.First, 28 * 96 - 3 * 96);
  ASSERT_EQ(prev.Count(), 3 * 96);
  EXPECT_EQ(prev.Recs.front().Minute, Stamp(26, 0, 0));
  EXPECT_EQ(prev.Recs.back().Minute, Stamp(28, 23, 45));
}

TEST(RegulatorTest, ARecordIsAddedWhenAQuarterHourEndsAcrossHourAndDay) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 23:40"));
  const uint16_t before = r.Current().Count();
  r.AdvanceTo(At("2027-03-10 23:44") + 59);
  EXPECT_EQ(r.Current().Count(), before);
  r.AdvanceTo(At("2027-03-10 23:45"));
  ASSERT_EQ(r.Current().Count(), before + 1);
  EXPECT_EQ(r.Current().Recs.back().Minute, Stamp(10, 23, 30));
  // One jump over two quarter-hour ends adds both records, each stamped with its start.
  r.AdvanceTo(At("2027-03-11 00:15"));
  ASSERT_EQ(r.Current().Count(), before + 3);
  EXPECT_EQ(r.Current().Recs[before + 1].Minute, Stamp(10, 23, 45));
  EXPECT_EQ(r.Current().Recs[before + 2].Minute, Stamp(11, 0, 0));
  // The clock never runs back.
  r.AdvanceTo(At("2027-03-10 12:00"));
  EXPECT_EQ(r.Now(), At("2027-03-11 00:15"));
}

TEST(RegulatorTest, AtTheMonthEndTheCurrentMonthBecomesThePreviousOne) {
  RegulatorSettings settings;
  settings.KeepDays = 2;
  Regulator r(settings, At("2027-01-31 23:50"));
  r.AdvanceTo(At("2027-02-01 00:00"));
  const HeldMonth& prev = r.Previous();
  EXPECT_EQ(prev.Month, MonthNumberOf(2027, 1));
  EXPECT_EQ(prev.First, 2976 - 2 * 96);
  ASSERT_EQ(prev.Count(), 2 * 96);
  EXPECT_EQ(prev.Recs.back().Minute, Stamp(31, 23, 45));
  EXPECT_EQ(r.Current().Month, MonthNumberOf(2027, 2));
  EXPECT_EQ(r.Current().Count(), 0);

  const std::vector<uint8_t> live = r.LivePayload();
  EXPECT_EQ(Word(live, kCurrent), MonthNumberOf(2027, 2));
  EXPECT_EQ(Word(live, kPrevious), MonthNumberOf(2027, 1));
  EXPECT_EQ(Word(live, kCurrentCount), 0);
  EXPECT_EQ(Word(live, kPreviousCount), 2 * 96);
  EXPECT_EQ(Word(live, kPreviousFirst), 2976 - 2 * 96);
  // A new month starts without maxima.
  EXPECT_EQ(Word(live, kMaxVt), 0xFFFF);
  EXPECT_EQ(Word(live, kMaxNt), 0xFFFF);

  r.AdvanceTo(At("2027-02-01 00:15"));
  ASSERT_EQ(r.Current().Count(), 1);
  EXPECT_EQ(r.Current().Recs[0].Minute, 1440);
}

// Kept days are days of the regulator's own calendar, whatever their
// quarter hours: the changes' days hold 92 and 100 on a clock that follows them.
TEST(RegulatorTest, TheKeptDaysOfThePreviousMonthAreWholeDaysOfItsClock) {
  // This zone enters summer time on 28 March 2027 and leaves it on 31 October, so on a local clock
  // those days have 23 and 25 hours, that is 92 and 100 quarter hours.
  ScopedTimeZone zone("Europe/Bratislava");
  struct Case {
    bool localClock;
    // On the local clock, 23:05 standard time on 31 March is already 00:05 on 1 April, so March is
    // the previous month there too.
    const char* start;  // in the zone's standard time
    int keepDays;
    // Counts the quarter hours before the first kept day. No case has a clock change before that
    // day, so a multiple of 96 holds throughout.
    uint16_t first;
    uint16_t count;
    uint16_t firstStamp;
  } cases[] = {
      {true, "2027-11-01 00:05", 31, 0, 31 * 96 + 4, Stamp(1, 0, 0)},
      {true, "2027-11-01 00:05", 1, 30 * 96, 100, Stamp(31, 0, 0)},
      {false, "2027-11-01 00:05", 31, 0, 31 * 96, Stamp(1, 0, 0)},
      {true, "2027-03-31 23:05", 4, 27 * 96, 92 + 3 * 96, Stamp(28, 0, 0)},
      {false, "2027-04-01 00:05", 4, 27 * 96, 4 * 96, Stamp(28, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.localClock ? "local " : "standard ") + c.start + " keep " +
                 std::to_string(c.keepDays));
    RegulatorSettings settings;
    settings.LocalClock = c.localClock;
    settings.KeepDays = c.keepDays;
    const Regulator r(settings, At(c.start));
    const HeldMonth& prev = r.Previous();
    EXPECT_EQ(prev.First, c.first);
    ASSERT_EQ(prev.Count(), c.count);
    EXPECT_EQ(prev.Recs.front().Minute, c.firstStamp);
    // Month % 12 is the month counted from 0, so adding 1 gives the calendar month: 9 becomes 10
    // for October, with 31 days.
    EXPECT_EQ(prev.Recs.back().Minute / 1440, DaysInMonth(2027, prev.Month % 12 + 1));
  }
}

TEST(RegulatorTest, WithoutKeptDaysThereIsNoPreviousMonth) {
  RegulatorSettings settings;
  settings.KeepDays = 0;
  Regulator r(settings, At("2027-05-02 08:00"));
  std::vector<uint8_t> live = r.LivePayload();
  EXPECT_EQ(Word(live, kPrevious), 0xFFFF);
  EXPECT_EQ(Word(live, kPreviousCount), 0);
}

TEST(RegulatorTest, LiveDataTellsClockPeriodTariffAndCounts) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 14:07"));
  r.AdvanceTo(At("2027-03-10 14:07") + 30);
  std::vector<uint8_t> live = r.LivePayload();
  ASSERT_EQ(live.size(), 35u);
  EXPECT_EQ(live[kReload], 0);
  EXPECT_EQ(Long(live, kClock), (static_cast<uint32_t>(MonthNumberOf(2027, 3)) << 16) |
                                    Stamp(10, 14, 7));
  // Seconds into the running quarter hour: it began at 14:00, and 14:07:30 is 450 seconds later.
  // The clock field above drops the 30 seconds.
  EXPECT_EQ(Word(live, kPeriod), 7 * 60 + 30);
  EXPECT_EQ(live[kTariff], kTariffVt);
  EXPECT_LE(live[kStage], 8);
  EXPECT_EQ(Word(live, kCurrentCount), r.Current().Count());
  EXPECT_EQ(Word(live, kPreviousCount), r.Previous().Count());
  EXPECT_EQ(Word(live, kPreviousFirst), r.Previous().First);

  r.AdvanceTo(At("2027-03-10 22:30"));
  EXPECT_EQ(r.LivePayload()[kTariff], kTariffNt);
  // NT lasts up to but not including 06:00, hence a check on each side of the change.
  r.AdvanceTo(At("2027-03-11 05:59"));
  EXPECT_EQ(r.LivePayload()[kTariff], kTariffNt);
  r.AdvanceTo(At("2027-03-11 06:00"));
  EXPECT_EQ(r.LivePayload()[kTariff], kTariffVt);
}

TEST(RegulatorTest, MaximaPerTariffAreTheLargestRecordsWithTheirStamps) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 14:07"));
  const std::vector<uint8_t> live = r.LivePayload();
  for (int tariff : {kTariffVt, kTariffNt}) {
    SCOPED_TRACE(tariff);
    uint16_t best = 0;
    uint16_t best_minute = 0;
    for (const QuarterRecord& rec : r.Current().Recs) {
      const int hour = rec.Minute % 1440 / 60;
      const bool nt = hour >= 22 || hour < 6;
      // Strictly greater, so the earliest of equal records gives the stamp; the regulator has to
      // settle ties the same way.
      if (nt == (tariff == kTariffNt) && rec.Value1 > best) {
        best = rec.Value1;
        best_minute = rec.Minute;
      }
    }
    EXPECT_EQ(Word(live, tariff == kTariffVt ? kMaxVt : kMaxNt), best);
    EXPECT_EQ(Long(live, tariff == kTariffVt ? kMaxTimeVt : kMaxTimeNt),
              (static_cast<uint32_t>(MonthNumberOf(2027, 3)) << 16) | best_minute);
  }
}

TEST(RegulatorTest, StagesKeepEveryQuarterHourUnderItsLimit) {
  const RegulatorSettings settings;
  // One hour before the month ends, so the loop covers nearly all of March in both tariffs.
  Regulator r(settings, At("2027-03-31 23:00"));
  bool shed = false;
  for (const QuarterRecord& rec : r.Current().Recs) {
    const int hour = rec.Minute % 1440 / 60;
    const bool nt = hour >= 22 || hour < 6;
    EXPECT_LE(rec.Value1, nt ? settings.LimitNt : settings.LimitVt) << rec.Minute;
    EXPECT_LT(rec.Value2, rec.Value1) << rec.Minute;
  }
  // The working-day peaks exceed the limit, so the regulator does shed.
  const std::vector<uint8_t> peak = r.DeviceRecordPayload(2);
  // Pairs of bytes follow the 4-byte stamp. The odd offsets are the second byte of each pair,
  // which is above 0 where the regulator sheds.
  for (size_t i = 5; i < peak.size(); i += 2) shed = shed || peak[i] > 0;
  EXPECT_TRUE(shed);
}

TEST(RegulatorTest, ConfigurationCarriesLimitsCountsAndTimes) {
  RegulatorSettings settings;
  settings.ChannelFlags = 2;
  Regulator r(settings, At("2027-03-10 14:07"));
  std::vector<uint8_t> config = r.ConfigurationPayload();
  ASSERT_EQ(config.size(), 24u);
  EXPECT_EQ(Long(config, 12), (static_cast<uint32_t>(MonthNumberOf(2027, 2)) << 16) | 1440);
  EXPECT_EQ(config[17], settings.StageCount);
  EXPECT_EQ(config[18], settings.ApplianceCount);
  EXPECT_EQ(config[19], 2);
  EXPECT_EQ(Word(config, 20), 400);
  EXPECT_EQ(Word(config, 22), 250);

  r.ChangeLimits(440, 275);
  config = r.ConfigurationPayload();
  EXPECT_EQ(Word(config, 20), 440);
  EXPECT_EQ(Word(config, 22), 275);
  EXPECT_EQ(Long(config, 8), (static_cast<uint32_t>(MonthNumberOf(2027, 3)) << 16) |
                                 Stamp(10, 14, 7));
  // The change is reported once.
  EXPECT_EQ(r.LivePayload()[kReload], 1);
  EXPECT_EQ(r.LivePayload()[kReload], 0);
}

TEST(RegulatorTest, IdentificationTextIsCutTo25Characters) {
  RegulatorSettings settings;
  settings.IdText = std::string(40, 'x');
  Regulator r(settings, At("2027-03-10 14:07"));
  EXPECT_EQ(r.IdentificationPayload().size(), 6u + 25u);
}

TEST(RegulatorTest, RecordsAreGivenFromTheAskedPositionWhileHeld) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 14:07"));
  const MonthNumber cur = r.Current().Month;
  const MonthNumber prev = r.Previous().Month;
  const uint16_t count = r.Current().Count();
  const uint16_t first = r.Previous().First;
  struct Case {
    MonthNumber Month;
    uint16_t First;
    uint8_t Count;
    size_t Records;
    uint16_t FirstMinute;
  };
  // Positions count from the start of the month, not from the oldest record held. A frame has room
  // for 254 payload bytes, so 42 records of 6 bytes (252) fit and 43 (258) do not. A request
  // running past the newest record is cut short, 10 from the third last giving 3, while one
  // starting before the first held position gets nothing instead of being moved up to it.
  const Case cases[] = {
      {cur, 0, 42, 42, 1440},
      {cur, 0, 200, 42, 1440},  // never more than one frame holds
      {cur, static_cast<uint16_t>(count - 3), 10, 3, r.Current().Recs[count - 3].Minute},
      {cur, count, 5, 0, 0},                 // not yet recorded
      {prev, first, 8, 8, Stamp(26, 0, 0)},  // the first position still held
      {prev, static_cast<uint16_t>(first - 1), 8, 0, 0},  // lost
      {static_cast<MonthNumber>(cur + 1), 0, 5, 0, 0},
      {cur, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Month << " " << c.First << " " << int(c.Count));
    const std::vector<uint8_t> p = r.RecordsPayload(c.Month, c.First, c.Count);
    ASSERT_EQ(p.size(), c.Records * 6);
    if (c.Records > 0) {
      EXPECT_EQ(Word(p, 0), c.FirstMinute);
    }
  }
}

TEST(RegulatorTest, DeviceRecordsCoverTheirQuarterHoursIn15SecondSteps) {
  Regulator r(RegulatorSettings{}, At("2027-03-10 14:07"));
  const uint32_t month = static_cast<uint32_t>(MonthNumberOf(2027, 3)) << 16;
  const std::vector<uint8_t> running = r.DeviceRecordPayload(0);
  EXPECT_EQ(Long(running, 0), month | Stamp(10, 14, 0));
  // Seven minutes at four steps each give 28 pairs so far; a finished quarter hour has 60.
  EXPECT_EQ(running.size(), 4u + 2 * 28);

  const std::vector<uint8_t> last = r.DeviceRecordPayload(1);
  EXPECT_EQ(Long(last, 0), month | Stamp(10, 13, 45));
  ASSERT_EQ(last.size(), 4u + 2 * 60);
  // Consumption only grows through the quarter and ends where the record
  // of that quarter hour stands against the limit.
  for (size_t i = 6; i < last.size(); i += 2) EXPECT_GE(last[i], last[i - 2]);
  const QuarterRecord& rec = r.Current().Recs.back();
  // The consumption byte is a percentage of the VT limit of 400, so whole percents may differ from
  // the exact value by up to 1.
  EXPECT_NEAR(last[last.size() - 2], 100.0 * rec.Value1 / 400, 1.0);

  const std::vector<uint8_t> max_vt = r.DeviceRecordPayload(2);
  EXPECT_EQ(Long(max_vt, 0), r.MaximumOf(kTariffVt).Stamp);
  EXPECT_EQ(max_vt.size(), 4u + 2 * 60);
}

TEST(RegulatorTest, ADeviceRecordOfAMissingMaximumIsEmpty) {
  // By 03:00 on the 1st only NT hours have passed. With no VT maximum, selector 2 gives a zero
  // stamp and no pairs, while selector 3 finds the NT one.
  Regulator r(RegulatorSettings{}, At("2027-03-01 03:00"));
  EXPECT_EQ(r.DeviceRecordPayload(2), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(r.DeviceRecordPayload(3).size(), 4u + 2 * 60);
}

}  // namespace
}  // namespace sim
