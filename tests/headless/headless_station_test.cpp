// The headless front end's own loop on a fake line: no window, no toolkit.

#include "headless/headless_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "link/link_fakes.h"
#include "platform/clock.h"
#include "platform/date.h"
#include "platform/ticks.h"
#include "scoped_time_zone.h"

namespace {

using ::testing::Contains;

class HeadlessStationTest : public ::testing::Test {
 protected:
  HeadlessStationTest()
      : dir_(std::filesystem::temp_directory_path() / ("mdheadless-" + std::to_string(getpid()))) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::filesystem::create_directories(dir_);
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~HeadlessStationTest() override {
    // The old directory becomes current again before dir_ is deleted, so the process is not left
    // standing in a directory that no longer exists.
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::filesystem::path oldDir_;
  // Built from dir_, so dir_ must stay declared above it: members are initialised in the order of
  // their declaration.
  TStationSettings settings_{TDataDirectory{dir_.string()}};
  FakeSerialLine line_;
  std::vector<std::string> lines_;
  TStationJournal journal_{[this](const std::string& text) { lines_.push_back(text); }};
};

// A signal that arrives while a request drives the line ends the loop only
// once the request has left it whole: the regulator never gets half a frame.
TEST_F(HeadlessStationTest, ATerminationWaitsForTheRequestOnTheLine) {
  THeadlessBackend backend;
  ASSERT_EQ(backend.Failure(), "");
  {
    THeadlessStation station(line_, backend, journal_, settings_);
    station.LineBusy(true);
    // The backend already exists here and holds the signal back. Without it SIGTERM would take its
    // default action and end the test process.
    kill(getpid(), SIGTERM);
    station.Run();
    EXPECT_EQ(station.Station.Link.LinkState, lsReceiving);
    ASSERT_FALSE(line_.Sent.empty());
    EXPECT_EQ(line_.Sent.size(), line_.Sent[0] + 2u);  // length, body, checksum
    std::vector<std::string> notes;
    EXPECT_TRUE(station.WriteBackMonths(notes));
  }
  backend.Restore();
  EXPECT_THAT(lines_, Contains("stopping on SIGTERM"));
  // Contains is content with one match or more; the count also rules out a second copy of the
  // line.
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "stopping on SIGTERM"), 1);
}

TEST_F(HeadlessStationTest, WhatTheScreenWouldShowInABoxGoesToTheJournal) {
  THeadlessBackend backend;
  THeadlessStation station(line_, backend, journal_, settings_);
  station.MonthFull(static_cast<uint16_t>(2026 * 12 + 4));
  EXPECT_THAT(lines_, Contains("Prekroceny rozsah suboru ..."));
  EXPECT_FALSE(station.SomeoneCanAnswer());
}

// The event file is told like a month file: once while it fails, once when
// it is written again, and nothing is lost meanwhile.
TEST_F(HeadlessStationTest, AnEventFileThatCannotBeWrittenIsToldOnceAndAgainWhenItIs) {
  ScopedTimeZone utc("UTC");
  platform::ScopedFakeClock clock{1000};
  THeadlessBackend backend;
  THeadlessStation station(line_, backend, journal_, settings_);
  // A directory under the event file's name makes the write fail with "Is a directory", even for a
  // user whom file permissions would not stop.
  std::filesystem::create_directory(dir_ / "JAN2027.EVT");
  TEventEntry event;
  event.PcTime = static_cast<time_t>(platform::DaysFromCivil(2027, 1, 10) * 86400);
  event.Kind = TEventKind::Stage;
  station.Station.EventLog.Append({event}, GetTicks());
  station.Pass();
  // The second pass meets the same failure and must add no second line.
  station.Pass();
  EXPECT_EQ(
      std::count(lines_.begin(), lines_.end(),
                 "cannot write JAN2027.EVT: Is a directory; the events are kept and the write "
                 "is tried again"),
      1);
  std::filesystem::remove(dir_ / "JAN2027.EVT");
  // The fake clock moves only when told to. Ten seconds later the next pass tries the write again,
  // now that the directory is out of the way.
  clock->Advance(SecondsToTicks(10));
  station.Pass();
  EXPECT_THAT(lines_, Contains("JAN2027.EVT written again"));
  TEventFile file;
  std::string error;
  ASSERT_TRUE(ReadEventFile((dir_ / "JAN2027.EVT").string(), file, error)) << error;
  EXPECT_EQ(file.Entries, std::vector<TEventEntry>{event});
  std::vector<std::string> notes;
  station.WriteBackMonths(notes);
}

TEST_F(HeadlessStationTest, EventsGivenUpOverTheBoundAreToldOnce) {
  ScopedTimeZone utc("UTC");
  THeadlessBackend backend;
  THeadlessStation station(line_, backend, journal_, settings_);
  std::filesystem::create_directory(dir_ / "JAN2027.EVT");
  TEventEntry event;
  event.PcTime = static_cast<time_t>(platform::DaysFromCivil(2027, 1, 10) * 86400);
  // Fills the log exactly to its bound, which gives nothing up yet. Each of the three events
  // appended later goes one over it, but only the first may be reported.
  for (std::size_t i = 0; i < TEventLog::kMaxWaiting; ++i)
    station.Station.EventLog.Append({event}, GetTicks());
  station.Pass();
  const std::string told =
      "20000 events wait for a file that cannot be written: the oldest are given up";
  EXPECT_THAT(lines_, ::testing::Not(Contains(told)));
  for (int i = 0; i < 3; ++i) {
    station.Station.EventLog.Append({event}, GetTicks());
    station.Pass();
  }
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), told), 1);
  std::filesystem::remove(dir_ / "JAN2027.EVT");
}

}  // namespace
