/*
 * Checks how month files are read, how their stamps become instants, and what summaries and
 * reports make of them. The fixture writes files into a temporary directory and loads them with
 * LoadMonthFile; the result goes to QuarterRows or SummariseMonth, while RunReport is given the
 * paths themselves. Stamps are wall-clock times, so a test whose results depend on the zone sets
 * it with ScopedTimeZone before it loads a file. Refusals are checked by a piece of their reason
 * text, so rewording a message can break a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/iso_time_writer.h"
#include "report/month_file.h"
#include "report/month_summary.h"
#include "report/quarter_rows.h"
#include "report/report_command.h"
#include "scoped_time_zone.h"
#include "store/quarter_clock.h"

namespace {

// Months are numbered from January of the year 0, so February 2027 is 2027 * 12 + 1 = 24325.
constexpr MonthIndex Month(int year, int month) {
  return static_cast<MonthIndex>(year * 12 + month - 1);
}

// Days count from 1 and are not shifted down: the first of the month at 00:00 is 1440, not 0, and
// the 31st at 23:45 is 46065.
constexpr MinuteOfMonth At(int day, int hour, int minute) {
  return static_cast<MinuteOfMonth>(day * 1440 + hour * 60 + minute);
}

class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the directory's name over
    // the six X.
    char pattern[] = "/tmp/report_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The header is a record like the others, holding the month, 0 and the kind of channel 2. With
  // no recs the file is that one record, 6 bytes long.
  std::string Write(const std::string& name, MonthIndex header,
                    const std::vector<TQuarterRec>& recs, uint16_t kind2 = 0) {
    std::vector<TQuarterRec> all = {{header, 0, kind2}};
    all.insert(all.end(), recs.begin(), recs.end());
    return WriteBytes(name, std::string(reinterpret_cast<const char*>(all.data()),
                                        all.size() * sizeof(TQuarterRec)));
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream closes at the end of the statement, so the file is complete when its path
    // is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // EXPECT and not ASSERT, as the latter needs a function that returns void; after a refusal the
  // test therefore runs on with the file as it was left.
  TMonthFile Load(const std::string& path) {
    TMonthFile file;
    std::string reason;
    EXPECT_TRUE(LoadMonthFile(path, file, reason)) << reason;
    return file;
  }

  std::string dir_;
};

// Gives the ends in local time with their offset, so the zone must still be the one the file was
// loaded in.
std::vector<std::string> Ends(const TMonthFile& file) {
  std::vector<std::string> ends;
  for (const TQuarterRow& row : QuarterRows(file)) ends.push_back(IsoTime(row.End, false));
  return ends;
}

TEST(QuarterClock, CountsTheQuarterHoursTheCalendarMonthReallyHas) {
  struct Case {
    const char* zone;
    MonthIndex month;
    long quarters;
  } cases[] = {
      {"UTC", Month(2028, 2), 29 * 96},
      {"UTC", Month(2027, 2), 28 * 96},
      {"Europe/Bratislava", Month(2027, 1), 31 * 96},
      {"Europe/Bratislava", Month(2027, 3), 31 * 96 - 4},   // the spring change skips an hour
      {"Europe/Bratislava", Month(2027, 10), 31 * 96 + 4},  // the autumn change repeats one
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(TQuarterClock::QuartersInMonth(c.month), c.quarters) << c.zone << " " << c.month;
  }
}

// The collector's import stores what the feed's texts say: no leap seconds.
TEST(QuarterClock, GivesAStampsInstantInUtcSecondsWithoutLeapSeconds) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/right")) {
    GTEST_SKIP() << "the zones that count leap seconds (right/, package tzdata) are not installed";
  }
  struct Case {
    const char* zone;
    // A right/ zone expects the same number as its plain twin. Bratislava's midnight is 23:00 UTC
    // of the day before, hence 3600 less.
    time_t utcSeconds;  // of 2025-03-01 00:00 on the zone's wall clock
  } cases[] = {
      {"UTC", 1740787200},
      {"right/UTC", 1740787200},
      {"Europe/Bratislava", 1740783600},
      {"right/Europe/Bratislava", 1740783600},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    TQuarterClock clock(Month(2025, 3));
    const TStampReading reading = clock.Read(At(1, 0, 0), TClockKind::Local);
    ASSERT_EQ(reading.Kind, TStampReading::Placed) << c.zone;
    // In a right/ zone the system's count of seconds includes the leap seconds, so Start itself
    // differs there; UtcSeconds takes them out again.
    EXPECT_EQ(TQuarterClock::UtcSeconds(reading.Start), c.utcSeconds) << c.zone;
    // A time read from a text (a resend request's) finds the stamp's instant again.
    EXPECT_EQ(TQuarterClock::InstantOfUtcSeconds(c.utcSeconds), reading.Start) << c.zone;
  }
  // Around the leap second at the end of 2016 (1483228800 is 2017-01-01T00:00:00Z).
  ScopedTimeZone zone("right/UTC");
  // Runs from 23:59:57 to 00:00:03, and every UTC second must come back as itself on the way there
  // and back.
  for (time_t utc = 1483228800 - 3; utc <= 1483228800 + 3; ++utc)
    EXPECT_EQ(TQuarterClock::UtcSeconds(TQuarterClock::InstantOfUtcSeconds(utc)), utc) << utc;
}

TEST_F(ReportFiles, TheRepeatedAutumnHourTakesItsOffsetsInStoredOrder) {
  ScopedTimeZone zone("Europe/Bratislava");
  std::vector<TQuarterRec> recs;
  recs.push_back({At(31, 1, 45), 1, 1});
  // The clock passes 02:00 to 02:45 twice that night, so the same four stamps are stored twice,
  // and only their order tells summer time from winter time.
  for (int pass = 0; pass < 2; ++pass) {
    for (int m = 0; m < 60; m += 15) recs.push_back({At(31, 2, m), 1, 1});
  }
  recs.push_back({At(31, 3, 0), 1, 1});
  const TMonthFile file = Load(Write("OCT2027.DAT", Month(2027, 10), recs));

  const std::vector<std::string> ends = Ends(file);
  // Each text is the quarter hour's end, 15 minutes after its stamp. The summer quarter stamped
  // 02:45 ends when the clock is set back, so its end reads 02:00+01:00.
  const std::vector<std::string> expected = {
      "2027-10-31T02:00:00+02:00", "2027-10-31T02:15:00+02:00", "2027-10-31T02:30:00+02:00",
      "2027-10-31T02:45:00+02:00", "2027-10-31T02:00:00+01:00", "2027-10-31T02:15:00+01:00",
      "2027-10-31T02:30:00+01:00", "2027-10-31T02:45:00+01:00", "2027-10-31T03:00:00+01:00",
      "2027-10-31T03:15:00+01:00"};
  EXPECT_EQ(ends, expected);
  const std::vector<TQuarterRow> rows = QuarterRows(file);
  // The wall clock jumps back in the texts, yet the instants go on without a gap or a repeat.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].End - rows[i - 1].End, 900);
}

TEST_F(ReportFiles, TheSpringChangeInventsNoQuarterHour) {
  ScopedTimeZone zone("Europe/Bratislava");
  const TMonthFile file =
      Load(Write("MAR2027.DAT", Month(2027, 3), {{At(28, 1, 45), 5, 5}, {At(28, 3, 0), 6, 6}}));
  // The quarter hour stamped 01:45 ends where 02:00 would be, but the clock skips to 03:00; the
  // next record, stamped 03:00, follows it directly.
  const std::vector<std::string> expected = {"2027-03-28T03:00:00+02:00",
                                             "2027-03-28T03:15:00+02:00"};
  EXPECT_EQ(Ends(file), expected);
  const std::vector<TQuarterRow> rows = QuarterRows(file);
  EXPECT_EQ(IsoTime(rows[0].End, true), "2027-03-28T01:00:00Z");
}

TEST_F(ReportFiles, FilesThatAreNoMonthFilesAreRefusedWithTheirReason) {
  struct Case {
    std::string name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"notes.txt", std::string(6, '\0'), "not a month file name"},
      {"MAR2027.DAT", "12345", "wrong size"},
      {"MAR2027.DAT", std::string(20, '\0'), "wrong size"},
      {"MAR2027.DAT", std::string(6 * 3073, '\0'), "wrong size"},
      {"MAR2027.DAT", "", "wrong size"},
      // Its month number would wrap round to SEP4537's.
      {"JAN9999.DAT", std::string(6, '\0'), "the year 9999 is past 5460"},
      {"jan5461.dat", std::string(6, '\0'), "the year 5461 is past 5460"},
  };
  // The sizes refused are too short, no multiple of 6, one of 3073 records, and empty. The
  // lower-case name is refused for its year, not as a name, so case does not matter.
  for (const Case& c : cases) {
    TMonthFile file;
    std::string reason;
    // Cases with the same name write over each other's file, as opening the stream empties it.
    EXPECT_FALSE(LoadMonthFile(WriteBytes(c.name, c.bytes), file, reason)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  TMonthFile file;
  std::string reason;
  // Name and header must agree on the month; here they are a year apart.
  EXPECT_FALSE(LoadMonthFile(Write("APR2027.DAT", Month(2026, 4), {}), file, reason));
  EXPECT_NE(reason.find("header is for APR2026"), std::string::npos) << reason;
  EXPECT_FALSE(
      LoadMonthFile(Write("APR2027.DAT", Month(2027, 4), {{At(31, 0, 0), 1, 1}}), file, reason));
  // April has 30 days, so the stamp itself is impossible in this month.
  EXPECT_NE(reason.find("day 31"), std::string::npos) << reason;
  EXPECT_FALSE(LoadMonthFile(dir_ + "/MAY2027.DAT", file, reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

// A path named on the command line that yields no month file is a mistake
// to be told, not an empty report; a name that only looks like a month's is
// refused with its reason, named or listed.
TEST_F(ReportFiles, APathThatYieldsNoMonthFileIsAnError) {
  std::filesystem::create_directory(dir_ + "/empty");
  // A directory with a month file's name: named on the command line it is searched like any other,
  // but listed inside another it is taken for a file and refused.
  std::filesystem::create_directory(dir_ + "/MAR2027.DAT");
  WriteBytes("empty/notes.txt", "x");
  std::filesystem::create_directory(dir_ + "/late");
  // The header is a valid month, so the refusal can come only from the year in the name.
  Write("late/JAN9999.DAT", Month(2027, 1), {});
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"summary", dir_ + "/empty"}, "empty: a directory that holds no month file"},
      {{"csv", dir_ + "/MAR2027.DAT"}, "MAR2027.DAT: a directory that holds no month file"},
      {{"summary", dir_ + "/late"}, "JAN9999.DAT: the year 9999 is past 5460"},
      {{"json", dir_ + "/late/JAN9999.DAT"}, "JAN9999.DAT: the year 9999 is past 5460"},
  };
  for (const Case& c : cases) {
    // New streams for each case, so that one case's message cannot satisfy the next.
    std::ostringstream out, err;
    EXPECT_EQ(RunReport(c.args, out, err), 1) << c.args[1];
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    // The month number of JAN9999 is 119988; cut to 16 bits it is 54452, which is 4537 * 12 + 8
    // and would be shown as SEP4537.
    EXPECT_EQ(out.str().find("SEP4537"), std::string::npos) << out.str();
  }
  // A directory listed inside a named one is refused as a file.
  std::ostringstream out, err;
  EXPECT_EQ(RunReport({"summary", dir_}, out, err), 1);
  EXPECT_NE(err.str().find("MAR2027.DAT: not a regular file"), std::string::npos) << err.str();
}

// While a month is recorded, only its quarter hours up to now (or to its last
// record, should the regulator's clock be ahead) can be missing.
TEST_F(ReportFiles, TheRunningMonthsQuarterHoursAfterNowAreStillToCome) {
  ScopedTimeZone zone("UTC");
  const TMonthFile file =
      Load(Write("FEB2027.DAT", Month(2027, 2),
                 {{At(1, 0, 0), 1, 1}, {At(1, 0, 30), 1, 1}, {At(2, 12, 0), 3, 3}}));
  struct Case {
    const char* now;
    // Counted up to now or the end of the last record, whichever is later: 37 hours are 148
    // quarter hours, and the record of day 2 at 12:00 is number 96 + 48 + 1 = 145. Three are
    // recorded, and what is left of the 2688 is still to come.
    long missing;
    long toCome;
  } cases[] = {
      {"2027-02-02T13:00:00Z", 148 - 3, 28 * 96 - 148},  // 37 hours passed
      {"2027-02-02T13:10:00Z", 148 - 3, 28 * 96 - 148},  // the quarter hour not ended yet
      {"2027-02-01T00:10:00Z", 145 - 3, 28 * 96 - 145},  // behind the last record: up to it
      {"2027-01-31T00:00:00Z", 145 - 3, 28 * 96 - 145},  // the PC's date before the month
      {"2027-03-01T00:00:00Z", 28 * 96 - 3, 0},
  };
  for (const Case& c : cases) {
    std::tm tm{};
    ASSERT_TRUE(strptime(c.now, "%Y-%m-%dT%H:%M:%SZ", &tm));
    // timegm reads the broken-down time as UTC, which matches both the Z in the texts and the zone
    // set above.
    const TMonthSummary s = SummariseMonth(file, timegm(&tm));
    EXPECT_EQ(s.Missing, c.missing) << c.now;
    EXPECT_EQ(s.ToCome, c.toCome) << c.now;
    EXPECT_EQ(s.Expected, 28 * 96);
  }
}

TEST_F(ReportFiles, AMonthIsSummarisedFromItsRecordsAlone) {
  ScopedTimeZone zone("UTC");
  // Channel 2 reactive; a filler; a reading missing on each channel once.
  const TMonthFile file = Load(Write("FEB2027.DAT", Month(2027, 2),
                                     {{At(1, 0, 0), 100, 10},
                                      kFillerRec,
                                      {At(1, 0, 30), 300, kNoValue},
                                      {At(1, 0, 45), kNoValue, 30},
                                      {At(2, 12, 0), 300, 20}},
                                     kReactiveKind));
  const time_t afterTheMonth = 1900000000;  // 2030
  const TMonthSummary s = SummariseMonth(file, afterTheMonth);
  EXPECT_EQ(s.Records, 4);
  EXPECT_EQ(s.Fillers, 1);
  EXPECT_EQ(s.Expected, 28 * 96);
  // The filler counts as a quarter hour accounted for: 2688 less 4 records and 1 filler leaves
  // 2683.
  EXPECT_EQ(s.Missing, 28 * 96 - 5);
  EXPECT_EQ(s.ToCome, 0);

  const TChannelSummary& c1 = s.Channels[0];
  EXPECT_EQ(c1.Unit, "kW");
  EXPECT_EQ(c1.Readings, 3);
  EXPECT_EQ(*c1.Peak, 300);
  EXPECT_EQ(IsoTime(c1.PeakEnd, true), "2027-02-01T00:45:00Z");  // the first of the two peaks
  // Three readings of 100, 300 and 300 kW, each held for a quarter of an hour: 700 / 4 = 175 kWh.
  EXPECT_DOUBLE_EQ(c1.Energy, 175.0);
  // Divided by the channel's own 3 readings, not by the 4 records, as one of those has no value
  // here. The load factor is this average over the peak of 300.
  EXPECT_DOUBLE_EQ(c1.Average, 700.0 / 3);
  EXPECT_DOUBLE_EQ(*c1.LoadFactor, 700.0 / 900);

  const TChannelSummary& c2 = s.Channels[1];
  EXPECT_EQ(c2.Unit, "kVAr");
  EXPECT_EQ(*c2.Peak, 30);
  EXPECT_DOUBLE_EQ(c2.Energy, 15.0);
  // The first row has a reading on both channels, but with a reactive second channel no difference
  // is formed between them.
  EXPECT_FALSE(QuarterRows(file)[0].Difference.has_value());
}

TEST(PeakMean, TakesTheLastTwelveMonthsThatHaveAPeak) {
  std::vector<TMonthSummary> months;
  for (int i = 0; i < 14; ++i) {
    TMonthSummary m;
    m.Month = Month(2026, 1) + i;
    // This is January 2027, and its Peak stays empty.
    if (i != 12) m.Channels[0].Peak = 100 + i;  // one month without data
    months.push_back(m);
  }
  // Of the 14 months 13 have a peak. The empty one is skipped and not counted, so the twelve reach
  // back to February 2026 and only January 2026, with 100, is left out.
  const TPeakMean mean = MeanOfLastPeaks(months);
  EXPECT_EQ(mean.Months, 12);
  EXPECT_EQ(mean.Last, Month(2027, 2));
  EXPECT_EQ(mean.First, Month(2026, 2));
  EXPECT_DOUBLE_EQ(mean.Mean,
                   (101 + 102 + 103 + 104 + 105 + 106 + 107 + 108 + 109 + 110 + 111 + 113) / 12.0);
  EXPECT_EQ(MeanOfLastPeaks({}).Months, 0);
}

}  // namespace
