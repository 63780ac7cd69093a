/*
 * Checks how the regulator's minute stamps are turned into a kind of clock, the zone's time or
 * standard time, and a distance from the PC's clock. Each test feeds stamps to Observe under a
 * chosen PC time, then reads the watch's answers and the dated entries it left on disk. Those
 * entries carry the knowledge onward: a later watch starts from them, and RecordInstants uses them
 * to turn stored record times into UTC.
 */
#include "station/regulator_clock_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scoped_time_zone.h"
#include "store/record_instants.h"

namespace {

constexpr MonthIndex kJul = 2027 * 12 + 6;
constexpr MonthIndex kAug = 2027 * 12 + 7;
constexpr MonthIndex kJan = 2027 * 12;

// 2027-07-10 10:00:30 UTC, 12:00:30 summer time, 11:00:30 standard time in Bratislava.
constexpr time_t kJuly = 1815213630;
// 2027-01-10 10:00:30 UTC, 11:00:30 in Bratislava.
constexpr time_t kJanuary = 1799575230;

// The month goes in the high 16 bits, the minutes in the low 16. Days count from 1, so the 10th at
// 12:00 is 10 * 1440 + 720 = 15120; the last minute of a 31-day month, 46079, still fits below the
// month.
uint32_t Stamp(MonthIndex month, int day, int hour, int minute) {
  return uint32_t{month} << 16 | static_cast<uint32_t>(day * 1440 + hour * 60 + minute);
}

class RegulatorClockWatchTest : public ::testing::Test {
 protected:
  RegulatorClockWatchTest() {
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/md_clock_XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~RegulatorClockWatchTest() override { std::filesystem::remove_all(dir_); }

  std::string File() const {
    std::ifstream in(RegulatorClockPath(dir_));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScopedTimeZone zone_{"Europe/Bratislava"};
  std::string dir_;
  time_t now_ = kJuly;
};

TEST_F(RegulatorClockWatchTest, TellsTheKindOfClockAndItsDistanceFromThePcs) {
  // Offsets are in seconds but compare whole minutes: 12:03 against 12:00:30 gives 180, not 150.
  // At 10:58 the clock is 120 behind standard time and 3720 behind summer time, and the nearer one
  // is taken. At 20:00 neither is near, and the 8 hours are counted from summer time.
  struct Case {
    const char* what;
    time_t now;
    uint32_t clock;
    TClockKind kind;
    long offset;
    bool off;
    const char* entry;  // the file's line, "" for no file
  } cases[] = {
      {"summer time", kJuly, Stamp(kJul, 10, 12, 0), TClockKind::Local, 0, false,
       "2027-07-10T10:00:30Z  local  0"},
      {"standard time in summer", kJuly, Stamp(kJul, 10, 11, 0), TClockKind::Standard, 0, false,
       "2027-07-10T10:00:30Z  standard  0"},
      {"three minutes ahead", kJuly, Stamp(kJul, 10, 12, 3), TClockKind::Local, 180, true,
       "2027-07-10T10:00:30Z  local  180"},
      {"two minutes behind standard", kJuly, Stamp(kJul, 10, 10, 58), TClockKind::Standard, -120,
       true, "2027-07-10T10:00:30Z  standard  -120"},
      {"winter: both kinds alike", kJanuary, Stamp(kJan, 10, 11, 0), TClockKind::Unknown, 0, false,
       ""},
      {"far from both", kJuly, Stamp(kJul, 10, 20, 0), TClockKind::Unknown, 8 * 3600, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new watch takes its kind from an existing file, so the entry of the case before would
    // carry over into this one.
    std::filesystem::remove(RegulatorClockPath(dir_));
    const time_t now = c.now;
    TRegulatorClockWatch watch(dir_, [now] { return now; });
    EXPECT_EQ(watch.Observe(c.clock), c.off);
    EXPECT_EQ(watch.Kind(), c.kind);
    EXPECT_EQ(watch.OffsetSeconds(), c.offset);
    EXPECT_EQ(watch.Off(), c.off);
    const std::string file = File();
    if (*c.entry == '\0') {
      EXPECT_EQ(file, "");
    } else {
      // The newlines on both sides make this match a whole line, not the start of a longer number.
      EXPECT_NE(file.find(std::string("\n") + c.entry + "\n"), std::string::npos) << file;
    }
    // The same clock again changes nothing: no second line, no second word.
    EXPECT_FALSE(watch.Observe(c.clock));
    EXPECT_EQ(File(), file);
  }
}

// A regulator reconfigured in August from standard time to the zone's: the
// file has both, dated, and July is still read in standard time, August in summer time.
TEST_F(RegulatorClockWatchTest, AReconfiguredClockIsReadRightBeforeAndAfter) {
  TRegulatorClockWatch watch(dir_, [this] { return now_; });
  watch.Observe(Stamp(kJul, 10, 11, 0));
  now_ = kJuly + 31 * 86400;  // 2027-08-10 12:00:30 summer time
  watch.Observe(Stamp(kAug, 10, 12, 0));
  TRegulatorClock how;
  how.Entries = ReadClockEntries(dir_);
  ASSERT_EQ(how.Entries.size(), 2u);
  EXPECT_EQ(how.Entries[0].Kind, TClockKind::Standard);
  EXPECT_EQ(how.Entries[1].Kind, TClockKind::Local);
  // Its next run reads the kind it found from the file.
  EXPECT_EQ(TRegulatorClockWatch(dir_).Kind(), TClockKind::Local);

  TMonthData july(kJul, dir_ + "/JUL2027.DAT");
  // Both months get the same wall time, the 20th at 12:00, so only the dated entries can set their
  // UTC hours apart.
  july.Append({20 * 1440 + 12 * 60, 1, 1});
  TMonthData august(kAug, dir_ + "/AUG2027.DAT");
  august.Append({20 * 1440 + 12 * 60, 1, 1});
  EXPECT_EQ(RecordInstants(july, kJul, how).Records[1].Start, 1816081200);    // 11:00 UTC
  EXPECT_EQ(RecordInstants(august, kAug, how).Records[1].Start, 1818756000);  // 10:00 UTC
}

TEST_F(RegulatorClockWatchTest, AFileThatCannotBeWrittenIsSaidOnceAndTriedAgain) {
  const std::string missing = dir_ + "/gone";
  TRegulatorClockWatch watch(missing, [this] { return now_; });
  watch.Observe(Stamp(kJul, 10, 12, 0));
  EXPECT_NE(watch.TakeFileError().find("regulator-clock.txt"), std::string::npos);
  watch.Observe(Stamp(kJul, 10, 12, 0));
  EXPECT_EQ(watch.TakeFileError(), "");
  std::filesystem::create_directory(missing);
  // The clock is the same as in the first call, so the entry can only come from trying the failed
  // write again.
  watch.Observe(Stamp(kJul, 10, 12, 0));
  EXPECT_EQ(ReadClockEntries(missing).size(), 1u);
}

}  // namespace
