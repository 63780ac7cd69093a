// The event files' writer under the file layer's injected faults: nothing
// is lost, every file stays whole lines, and a file a kill tore is mended.

#include "station/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/date.h"
#include "platform/ticks.h"
#include "scoped_time_zone.h"
#include "store/scoped_env.h"
#include "store/scripted_file_ops.h"
#include "store/temp_dir.h"

namespace {

const time_t kJan10 = static_cast<time_t>(platform::DaysFromCivil(2027, 1, 10) * 86400);
const std::string kJanuary = "JAN2027.EVT";

TEventEntry Event(int second, int stage) {
  TEventEntry e;
  e.PcTime = kJan10 + second;
  e.Kind = TEventKind::Stage;
  e.Stage = stage;
  e.Tariff = 0;
  return e;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<TEventEntry> Read(const std::string& path) {
  TEventFile file;
  std::string error;
  EXPECT_TRUE(ReadEventFile(path, file, error)) << error;
  EXPECT_TRUE(file.BadLines.empty());
  EXPECT_FALSE(file.TornTail);
  return file.Entries;
}

class EventLogTest : public ::testing::Test {
 protected:
  int32_t Now() { return Clock->Ticks(); }
  void Seconds(int s) { Clock->Advance(SecondsToTicks(s)); }

  ScopedTimeZone utc_{"UTC"};
  TempDir dir_;
  platform::ScopedFakeClock Clock{1000};
  ScriptedFileOps ops_;
  platform::ScopedFileOps scoped_{ops_};
  TEventLog log_{TDataDirectory{"."}};
};

struct FaultCase {
  const char* Name;
  ScriptedFileOps::Step Step;
  int Error;
};

class EventLogFaultTest : public EventLogTest, public ::testing::WithParamInterface<FaultCase> {};

// The events wait through the fault, are said to fail with its reason, are
// tried again only after the month files' pause, and reach the file in order.
TEST_P(EventLogFaultTest, AFailingFileLosesNothingAndIsRetriedAfterThePause) {
  log_.Append({Event(0, 1)}, Now());
  ops_.Fail(GetParam().Step, GetParam().Error);
  log_.Append({Event(2, 2), Event(2, 3)}, Now());
  EXPECT_EQ(log_.FailingFile(), kJanuary);
  EXPECT_EQ(log_.FailingError(), GetParam().Error);
  EXPECT_EQ(log_.Waiting(), 2u);

  ops_.Fail(ScriptedFileOps::kNone, 0);
  Seconds(5);
  log_.Append({Event(7, 4)}, Now());
  log_.RetryDue(Now());
  EXPECT_EQ(log_.Waiting(), 3u);  // not yet: the pause is not over
  Seconds(5);
  log_.RetryDue(Now());
  EXPECT_EQ(log_.Waiting(), 0u);
  EXPECT_EQ(log_.FailingFile(), "");
  EXPECT_EQ(Read(kJanuary),
            (std::vector<TEventEntry>{Event(0, 1), Event(2, 2), Event(2, 3), Event(7, 4)}));
  EXPECT_EQ(FileText(kJanuary).find(EventFileHeading(), 1), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, EventLogFaultTest,
                         ::testing::Values(FaultCase{"FullDisk", ScriptedFileOps::kWrite, ENOSPC},
                                           FaultCase{"FailedWrite", ScriptedFileOps::kWrite, EIO},
                                           FaultCase{"FailedOpen", ScriptedFileOps::kOpenWrite,
                                                     EACCES}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A disk that fills in the middle of a write takes part of the lines: the
// file goes back to its whole lines, and the retry writes them all.
TEST_F(EventLogTest, AShortWriteLeavesNoPartOfALine) {
  log_.Append({Event(0, 1)}, Now());
  ops_.maxWrite = 10;
  log_.Append({Event(2, 2)}, Now());
  EXPECT_EQ(log_.FailingError(), ENOSPC);
  EXPECT_EQ(FileText(kJanuary).back(), '\n');
  EXPECT_EQ(Read(kJanuary), std::vector<TEventEntry>{Event(0, 1)});
  ops_.maxWrite = 0;
  Seconds(10);
  log_.RetryDue(Now());
  EXPECT_EQ(Read(kJanuary), (std::vector<TEventEntry>{Event(0, 1), Event(2, 2)}));
}

// A machine that crashed in a write leaves half a line; the next run cuts
// it off before it appends, so that its first line is not glued to it.
TEST_F(EventLogTest, ATornTailIsCutBackToTheLastWholeLine) {
  const std::string torn = EventLine(Event(5, 9));
  {
    std::ofstream out(kJanuary, std::ios::binary);
    out << EventFileHeading() << EventLine(Event(0, 1)) << torn.substr(0, torn.size() / 2);
  }
  log_.Append({Event(10, 2)}, Now());
  EXPECT_EQ(Read(kJanuary), (std::vector<TEventEntry>{Event(0, 1), Event(10, 2)}));

  // Not even the heading was whole: the file starts anew.
  std::filesystem::remove(kJanuary);
  { std::ofstream(kJanuary, std::ios::binary) << "# mdstation ev"; }
  TEventLog fresh{TDataDirectory{"."}};
  fresh.Append({Event(20, 3)}, Now());
  EXPECT_EQ(FileText(kJanuary), EventFileHeading() + EventLine(Event(20, 3)));
}

// A FIFO under the file's name would take the lines and lose them, or
// stop the station once full: it counts as a file that cannot be written.
TEST_F(EventLogTest, WhatIsNoRegularFileIsNeverWrittenTo) {
  ASSERT_EQ(mkfifo(kJanuary.c_str(), 0600), 0);
  log_.Append({Event(0, 1), Event(1, 2)}, Now());
  EXPECT_EQ(log_.FailingFile(), kJanuary);
  EXPECT_EQ(log_.FailingError(), EINVAL);
  EXPECT_EQ(log_.Waiting(), 2u);
}

// Each event goes to the file of its own month.
TEST_F(EventLogTest, EventsAcrossAMonthEndGoToTheirOwnFiles) {
  TEventEntry february = Event(0, 5);
  february.PcTime = static_cast<time_t>(platform::DaysFromCivil(2027, 2, 1) * 86400);
  ops_.Fail(ScriptedFileOps::kWrite, EIO);
  log_.Append({Event(0, 1), february}, Now());
  ops_.Fail(ScriptedFileOps::kNone, 0);
  Seconds(10);
  log_.RetryDue(Now());
  EXPECT_EQ(Read(kJanuary), std::vector<TEventEntry>{Event(0, 1)});
  EXPECT_EQ(Read("FEB2027.EVT"), std::vector<TEventEntry>{february});
}

// What still cannot be written at the end is copied where the month files'
// copies go, as the lines that belong at the end of its file.
TEST_F(EventLogTest, WhatCannotBeWrittenAtTheEndIsRescued) {
  ScopedEnv env;
  const std::filesystem::path rescue = dir_.Path() / "rescue";
  std::filesystem::create_directory(rescue);
  env.Set("MDSTATION_RESCUE_DIR", rescue.string());
  env.Unset("INVOCATION_ID");
  // Where the file should be, a directory: no write can ever reach it.
  std::filesystem::create_directory(kJanuary);
  log_.RetryPauseMs = 1;
  log_.Append({Event(0, 1), Event(3, 2)}, Now());
  std::vector<std::string> notes;
  EXPECT_FALSE(log_.WriteBack(notes, kJan10 + 60));
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(rescue))
    copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].filename().string().rfind(kJanuary + ".rescued-", 0), 0u);
  EXPECT_EQ(FileText(copies[0].string()), EventLine(Event(0, 1)) + EventLine(Event(3, 2)));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("2 events are saved in " + copies[0].string()), std::string::npos);
  EXPECT_EQ(log_.Waiting(), 0u);
}

// With no place for a copy either, the lines themselves go to stderr.
TEST_F(EventLogTest, WithNowhereForACopyTheLinesAreTheNotes) {
  ScopedEnv env;
  env.Unset("MDSTATION_RESCUE_DIR");
  env.Unset("HOME");
  env.Unset("INVOCATION_ID");
  env.Set("TMPDIR", (dir_.Path() / "gone").string());
  std::filesystem::create_directory(kJanuary);
  log_.RetryPauseMs = 1;
  log_.Append({Event(0, 1), Event(3, 2)}, Now());
  std::vector<std::string> notes;
  EXPECT_FALSE(log_.WriteBack(notes, kJan10 + 60));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find("nor a copy of it anywhere: its 2 events follow"), std::string::npos);
  for (int i : {1, 2}) {
    TEventEntry back;
    ASSERT_EQ(notes[i].rfind("mdstation: ", 0), 0u);
    EXPECT_TRUE(ParseEventLine(notes[i].substr(11), back)) << notes[i];
    EXPECT_EQ(back, Event(i == 1 ? 0 : 3, i));
  }
}

// A disk that stays full keeps the newest events within the bound.
TEST_F(EventLogTest, TheEventsWaitingAreBounded) {
  ops_.Fail(ScriptedFileOps::kWrite, ENOSPC);
  for (std::size_t i = 0; i < TEventLog::kMaxWaiting + 3; ++i)
    log_.Append({Event(static_cast<int>(i), 1)}, Now());
  EXPECT_EQ(log_.Waiting(), TEventLog::kMaxWaiting);
  EXPECT_EQ(log_.Dropped(), 3u);
  ops_.Fail(ScriptedFileOps::kNone, 0);
  Seconds(10);
  log_.RetryDue(Now());
  const std::vector<TEventEntry> written = Read(kJanuary);
  ASSERT_EQ(written.size(), TEventLog::kMaxWaiting);
  EXPECT_EQ(written.front(), Event(3, 1));
}

}  // namespace
