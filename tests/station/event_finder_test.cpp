// Live sequences through the station core: the events each gives, exactly,
// as the front end, the feed and the month's event file all get them.

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/date.h"
#include "scoped_time_zone.h"
#include "station/station_fixture.h"
#include "store/scripted_file_ops.h"

namespace {

// One step of a sequence: a live answer At seconds after the case's start,
// or the link going offline there (its three time-outs).
struct Answer {
  int At = 0;
  // Seconds into the quarter hour of 900; a value lower than the one before it means that a new
  // quarter hour has begun.
  uint16_t Period = 0;
  uint16_t Power = 0;
  uint16_t Average = 0;
  uint8_t Stage = 0;
  uint8_t Tariff = 0;
  uint16_t Peak = 0xFFFF;  // the month's peak so far of the tariff in force
  bool Offline = false;
};

struct SequenceCase {
  const char* Name;
  TWarningSettings Warnings;
  std::vector<Answer> Answers;
  // Each event as "AT" and its line from the event column on.
  std::vector<std::string> Events;
  // The case's start, UTC.
  time_t Start = static_cast<time_t>(platform::DaysFromCivil(2027, 1, 10) * 86400 + 12 * 3600);
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.Name;
}

// Builds a live answer by overwriting, in a default payload, the fields a case can set. The
// regulator's clock is the same in each answer, so only pcNow_ tells the events' times apart.
std::vector<uint8_t> LiveBytes(const Answer& a) {
  std::vector<uint8_t> p = LivePayload({});
  // 2027-01-10 13:00 on the regulator's clock.
  PutLong(p, 1, (uint32_t{MonthOf(2027, 1)} << 16) | (10 * 1440 + 13 * 60));
  PutWord(p, 5, a.Period);
  PutWord(p, 7, a.Power);
  PutWord(p, 9, a.Average);
  p[11] = a.Stage;
  p[12] = a.Tariff;
  // The two tariffs' peaks are neighbouring words: tariff 0, shown as VT, goes to offset 13 and
  // tariff 1 to 15.
  PutWord(p, 13 + 2 * a.Tariff, a.Peak);
  return p;
}

// Turns an event into the text the cases list: seconds from the start, then kind, stage, tariff,
// period, power, average, projection and level, with "-" where there is none. It relies on
// EventLine putting two time fields first, each followed by one space.
std::string Described(const TEventEntry& e, time_t start) {
  const std::string line = EventLine(e);
  // Past the PC's time and the regulator's clock, without the newline.
  std::size_t from = line.find(' ');
  from = line.find(' ', from + 1) + 1;
  return std::to_string(e.PcTime - start) + " " + line.substr(from, line.size() - from - 1);
}

class EventStationTest : public StationTest {
 protected:
  EventStationTest() {
    // Events are stamped from pcNow_, which a test sets by hand, while Clock drives the link's
    // time-outs and the retry pause. Moving one does not move the other.
    Station->PcClock = [this] { return pcNow_; };
  }

  // Each of the three rounds passes until the link waits for an answer, then lets ticks go by
  // until it gives up. The bound of 1000 ends a loop that makes no progress, and the status check
  // at the end then fails. pcNow_ stands still meanwhile, so the offline event carries the time
  // set before the call.
  void GoOffline() {
    for (int i = 0; i < 3; ++i) {
      for (int n = 0; n < 1000 && Station->Link.LinkState != lsReceiving; ++n) {
        // Time moves only when no link step is due, so a step that is ready is not put off by a
        // tick.
        if (Station->TicksUntilLinkStep(Now()) > 0) Clock->Advance(1);
        Pass();
      }
      for (int n = 0; n < 1000 && Station->Link.LinkState == lsReceiving; ++n) {
        Clock->Advance(1);
        Pass();
      }
    }
    ASSERT_EQ(Station->Link.LinkStatusChar, 'o');
  }

  ScopedTimeZone utc_{"UTC"};
  time_t pcNow_ = 0;
};

class EventSequenceTest : public EventStationTest,
                          public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(EventSequenceTest, GivesItsEventsExactly) {
  const SequenceCase& c = GetParam();
  TStationSettings settings{TDataDirectory{Dir.string()}};
  settings.Warnings = c.Warnings;
  Restart(settings);
  Station->PcClock = [this] { return pcNow_; };
  Introduce();
  for (const Answer& a : c.Answers) {
    pcNow_ = c.Start + a.At;
    if (a.Offline) {
      GoOffline();
      // Brings the link back while pcNow_ is still at the offline step. That alone gives no event:
      // "online" comes with the next live answer and bears its time.
      Introduce();
    } else {
      Exchange(GoodAnswer(LiveBytes(a)));
    }
  }
  std::vector<std::string> events;
  for (const TEventEntry& e : FrontEnd.Found) events.push_back(Described(e, c.Start));
  EXPECT_EQ(events, c.Events);
  EXPECT_EQ(Feed.Found, FrontEnd.Found);

  // The files hold the same, each event in its month's file.
  std::vector<TEventEntry> written;
  // January comes before February so that the entries add up in the order they were found. A month
  // without events may have no file and is skipped; if a needed file cannot be read, the
  // comparison below fails.
  for (MonthIndex month : {MonthOf(2027, 1), MonthOf(2027, 2)}) {
    TEventFile file;
    std::string error;
    if (!ReadEventFile(EventFileName(month), file, error)) continue;
    EXPECT_TRUE(file.BadLines.empty());
    EXPECT_FALSE(file.TornTail);
    for (const TEventEntry& e : file.Entries) {
      EXPECT_EQ(EventMonth(e.PcTime), month);
      written.push_back(e);
    }
  }
  EXPECT_EQ(written, FrontEnd.Found);
}

// The port going away while the disk fails: the spell and what came after
// it wait in memory and reach the file once it takes them.
TEST_F(EventStationTest, AReplugDuringAFailingWriteLosesNothing) {
  const time_t start = static_cast<time_t>(platform::DaysFromCivil(2027, 1, 10) * 86400);
  pcNow_ = start;
  Introduce();
  Exchange(GoodAnswer(LiveBytes({0, 100, 500, 500, 1})));
  ScriptedFileOps ops;
  platform::ScopedFileOps scoped(ops);
  ops.Fail(ScriptedFileOps::kWrite, EIO);
  pcNow_ = start + 5;
  GoOffline();
  pcNow_ = start + 30;
  Introduce();
  Exchange(GoodAnswer(LiveBytes({0, 130, 500, 500, 2})));
  EXPECT_EQ(Station->EventLog.FailingError(), EIO);
  ops.Fail(ScriptedFileOps::kNone, 0);
  // The retry pause runs on Clock, not on pcNow_. Ten seconds end it, and the next Pass writes the
  // two waiting events after the online line already in the file.
  Clock->Advance(SecondsToTicks(10));
  Pass();
  TEventFile file;
  std::string error;
  ASSERT_TRUE(ReadEventFile(EventFileName(MonthOf(2027, 1)), file, error)) << error;
  std::vector<std::string> events;
  for (const TEventEntry& e : file.Entries) events.push_back(Described(e, start));
  EXPECT_EQ(events,
            (std::vector<std::string>{"0 online 1 VT 100 500 500 500 -", "5 offline - - - - - - -",
                                      "30 online 2 VT 130 500 500 500 -"}));
}

TWarningSettings Above(std::vector<TWarnLevel> levels) {
  return {.Above = std::move(levels)};
}

// Warns when the projection passes the month's peak of the tariff in force; a peak of 0xFFFF means
// none yet and gives no warning.
const TWarningSettings kNewPeak{.NewPeak = true};

// The projection keeps the present power for the rest of the quarter hour: (average * period +
// power * (900 - period)) / 900. At 302 with power 800 and average 500 that is (151,000 + 478,400)
// / 900 = 699, above 600; at 306 with 400 and 503 it is 435, which clears the warning. A level
// warns once per quarter hour, so 308 stays silent. At least 180 seconds must remain: 720 warns,
// 721 does not. The last case starts 2 seconds before February, so its second answer opens that
// month's file.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EventSequenceTest,
    ::testing::Values(
        SequenceCase{"StageAndTariffChanges",
                     {},
                     {{0, 100, 500, 500},
                      {2, 102, 500, 500},
                      {4, 104, 500, 500, 2},
                      {6, 106, 500, 500, 2, NT},
                      {8, 108, 500, 500, 1, VT}},
                     {"0 online 0 VT 100 500 500 500 -", "4 stage 2 VT 104 500 500 500 -",
                      "6 tariff 2 NT 106 500 500 500 -", "8 stage 1 VT 108 500 500 500 -",
                      "8 tariff 1 VT 108 500 500 500 -"}},
        // What changed while nobody could see it has no time: the line
        // after the gap carries the new state, no change is made up.
        SequenceCase{
            "AChangeDuringAnOfflineSpell",
            {},
            {{0, 100, 500, 500}, {10, 0, 0, 0, 0, 0, 0xFFFF, true}, {60, 160, 500, 500, 3}},
            {"0 online 0 VT 100 500 500 500 -", "10 offline - - - - - - -",
             "60 online 3 VT 160 500 500 500 -"}},
        SequenceCase{
            "AProjectionCrossesALevelAndFallsBackOncePerQuarterHour",
            Above({{600}}),
            {{0, 300, 500, 500},
             {2, 302, 800, 500},
             {4, 304, 800, 502},
             {6, 306, 400, 503},
             {8, 308, 800, 503},
             {600, 8, 800, 800}},
            {"0 online 0 VT 300 500 500 500 -", "2 warning-above 0 VT 302 800 500 699 600",
             "6 cleared-above 0 VT 306 400 503 435 600", "600 quarter 0 VT 8 800 800 800 -",
             "600 warning-above 0 VT 8 800 800 800 600"}},
        SequenceCase{"AWarningTooLateInTheQuarterHourIsNotGiven",
                     Above({{600}}),
                     {{0, 700, 500, 500}, {2, 721, 2000, 500}},
                     {"0 online 0 VT 700 500 500 500 -"}},
        SequenceCase{
            "AWarningWithJustTheTimeLeftIsGiven",
            Above({{600}}),
            {{0, 700, 500, 500}, {2, 720, 2000, 500}},
            {"0 online 0 VT 700 500 500 500 -", "2 warning-above 0 VT 720 2000 500 800 600"}},
        SequenceCase{
            "ALevelOfTheOtherTariffIsNoWarning",
            Above({{300, NT}, {450, VT}}),
            {{0, 300, 500, 500}},
            {"0 online 0 VT 300 500 500 500 -", "0 warning-above 0 VT 300 500 500 500 450"}},
        SequenceCase{"ANewPeakWithoutAPeakYetIsNoWarning",
                     kNewPeak,
                     {{0, 300, 500, 500}, {2, 302, 900, 500}},
                     {"0 online 0 VT 300 500 500 500 -"}},
        SequenceCase{"ANewPeakIsWarnedOfAgainstTheMonthsPeakSoFar",
                     kNewPeak,
                     {{0, 300, 500, 500, 0, VT, 650},
                      {2, 302, 800, 500, 0, VT, 650},
                      {4, 304, 500, 500, 0, VT, 650}},
                     {"0 online 0 VT 300 500 500 500 -", "2 warning-peak 0 VT 302 800 500 699 650",
                      "4 cleared-peak 0 VT 304 500 500 500 650"}},
        SequenceCase{"AMonthsFileBeginsWithTheStateOfTheMonth",
                     {},
                     {{0, 896, 500, 500, 2}, {4, 0, 500, 500, 2}},
                     {"0 online 2 VT 896 500 500 500 -", "4 month 2 VT 0 500 500 500 -",
                      "4 quarter 2 VT 0 500 500 500 -"},
                     static_cast<time_t>(platform::DaysFromCivil(2027, 2, 1) * 86400 - 2)}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) {
      // This becomes part of the test's name, so it must be unique among the cases and contain no
      // spaces.
      return std::string(info.param.Name);
    });

}  // namespace
