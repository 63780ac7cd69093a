#include "report/iso_time_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "scoped_time_zone.h"

namespace {

// The text the C library itself gives for instant: strftime, with the colon
// ISO 8601 wants put into its numeric offset.
std::string LibraryText(time_t instant, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&instant, &tm);
  } else {
    localtime_r(&instant, &tm);
  }
  char text[64];
  std::strftime(text, sizeof(text), utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string iso = text;
  if (!utc) iso.insert(iso.size() - 2, ":");
  return iso;
}

std::string WriterText(TIsoTimeWriter& writer, time_t instant) {
  char text[kIsoTimeRoom];
  return std::string(text, writer.Write(instant, text));
}

time_t Utc(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  return timegm(&tm);
}

// Stretches of instants, each walked in steps as rows are: both 2027 clock
// changes of the zones below, a year's end, and days when zones still kept
// their local mean time, whose offsets are not whole minutes.
struct TStretch {
  time_t First;
  int Steps;
  time_t Step;
};

const TStretch kStretches[] = {
    {Utc(2027, 3, 12, 0), 4 * 96, 900},   // New York's spring change
    {Utc(2027, 3, 27, 0), 2 * 96, 900},   // Bratislava's
    {Utc(2027, 4, 2, 0), 4 * 96, 900},    // Lord Howe's autumn: half an hour back
    {Utc(2027, 10, 1, 0), 4 * 96, 900},   // Lord Howe's spring
    {Utc(2027, 10, 30, 0), 2 * 96, 900},  // Bratislava's autumn
    {Utc(2027, 11, 6, 0), 2 * 96, 900},   // New York's
    {Utc(2027, 12, 30, 0), 3 * 96, 900},  // into 2028
    {Utc(1880, 6, 1, 0), 2 * 96, 907},
    {Utc(2016, 12, 31, 20), 8 * 60, 59},  // the leap second at its end, in zones that count it
};

TEST(IsoTimeWriter, WritesWhatTheLibraryGivesAcrossEveryChangeOfOffset) {
  const char* zones[] = {"Europe/Bratislava",          "America/New_York",
                         "Australia/Lord_Howe",        "UTC",
                         "CET-1CEST,M3.5.0,M10.5.0/3", "right/Europe/Bratislava"};
  for (const char* zone : zones) {
    if (zone[0] == 'r' && !std::filesystem::exists("/usr/share/zoneinfo/" + std::string(zone))) {
      GTEST_LOG_(INFO) << "no zone " << zone << " on this machine: not compared";
      continue;
    }
    ScopedTimeZone scoped(zone);
    for (bool utc : {false, true}) {
      TIsoTimeWriter writer(utc);
      for (const TStretch& s : kStretches) {
        for (int i = 0; i < s.Steps; ++i) {
          const time_t instant = s.First + i * s.Step;
          ASSERT_EQ(WriterText(writer, instant), LibraryText(instant, utc))
              << zone << (utc ? " in UTC" : "") << " at " << instant;
        }
      }
    }
  }
}

TEST(IsoTimeWriter, AYearOfOtherThanFourDigitsIsPrintedAsPrintfWouldIt) {
  ScopedTimeZone scoped("UTC");
  TIsoTimeWriter writer(true);
  EXPECT_EQ(WriterText(writer, Utc(0, 1, 1, 0) - 900), "-001-12-31T23:45:00Z");
  EXPECT_EQ(WriterText(writer, Utc(0, 1, 1, 0)), "0000-01-01T00:00:00Z");
  EXPECT_EQ(WriterText(writer, Utc(10000, 1, 1, 1)), "10000-01-01T01:00:00Z");
}

}  // namespace
