// A month that cannot be written, seen from the whole station: the question
// comes from the idle loop while the link goes on, it is put once, and a
// termination ends the station all the same, with the records rescued.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "frame/monitor_app.h"
#include "link/sim_line.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "station_fixture.h"
#include "store/month_data.h"
#include "store/scripted_file_ops.h"
#include "tv/core/desktop.h"

namespace {

const int64_t kStart = sim::MonthStartSeconds(sim::MonthNumberOf(2024, 3)) + 86400 + 12 * 3600;
const uint16_t kEvaluated = 2023 * 12 + 4;  // a month held the way the evaluation holds one

// Rescue copies go to a directory of the test, never to the user's home.
class RescueDir {
 public:
  RescueDir() : path_(std::filesystem::current_path() / "rescue") {
    std::filesystem::create_directory(path_);
    const char* old = std::getenv("MDSTATION_RESCUE_DIR");
    if (old != nullptr) old_ = old;
    ::setenv("MDSTATION_RESCUE_DIR", path_.c_str(), 1);
  }
  ~RescueDir() {
    if (old_) {
      ::setenv("MDSTATION_RESCUE_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("MDSTATION_RESCUE_DIR");
    }
  }
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

// A station whose line leads to the simulated regulator, on the fake clock.
class SimStation : public ::testing::Test {
 protected:
  void SetUp() override {
    surroundings_.emplace(backend);
    rescue.emplace();
    app = std::make_unique<TMonitorApp>(line, TStationSettings{});
    app->TerminationProbe = [this] { return signal; };
    app->SetSaverTimeout(0);
    app->BuildMainWindow();
    // Each exchange takes a while of fake time here: the loop sleeps until
    // the answer time-out between two bytes.
    backend.MaxEmptyWaits = 2000000;
  }
  void TearDown() override {
    backend.WhenEmpty = nullptr;
    // Nobody answers at the end: the unwritable month is rescued.
    signal = SIGHUP;
    app.reset();
    rescue.reset();
    surroundings_.reset();
  }

  // An evaluated month that cannot be written (a directory has its name),
  // with one record, released the way the evaluation releases it.
  void ReleaseUnwritableMonth() {
    std::filesystem::create_directory(MonthFileName(kEvaluated) + ".DAT");
    app->Cache.AcquireMonth(kEvaluated);
    ASSERT_TRUE(app->Cache.FindMonth(kEvaluated)->Append(TQuarterRec{1 * 1440 + 15, 10, 20}));
    app->Cache.ReleaseMonth(kEvaluated);
  }

  int CurrentCount() {
    TMonthData* month = app->Cache.FindMonth(regulator.Current().Month);
    return month != nullptr ? month->Count : 0;
  }

  platform::ScopedFakeClock clock{TickOfSecond(10 * 3600)};
  tv::TTestBackend backend;
  sim::Regulator regulator{sim::RegulatorSettings{}, kStart};
  sim::RegulatorLink far{regulator, sim::SimClock{kStart, 0.0}, sim::LinkTiming{}, {}};
  ClockedSimLine line{far, clock->Ticks()};
  std::unique_ptr<TMonitorApp> app;
  int signal = 0;
  std::optional<RescueDir> rescue;

 private:
  std::optional<TStationSurroundings> surroundings_;
};

TEST_F(SimStation, TheLinkGoesOnWhileTheQuestionIsOpen) {
  ReleaseUnwritableMonth();
  enum { kOpening, kOpen, kAnswered } phase = kOpening;
  int shown = 0;
  int answersBefore = 0;
  int countBefore = 0;
  int32_t openedAt = 0;
  backend.WhenEmpty = [&] {
    if (!QuestionShown(backend)) return;
    if (phase == kOpening) {
      ++shown;
      phase = kOpen;
      answersBefore = far.Stats().Answers;
      countBefore = CurrentCount();
      openedAt = clock->Ticks();
      // An hour of the regulator passes while the box waits for the user.
      regulator.AdvanceTo(kStart + 3600);
    } else if (phase == kOpen && (CurrentCount() == regulator.Current().Count() ||
                                  ElapsedTicks(clock->Ticks(), openedAt) > SecondsToTicks(3 * 3600))) {
      ClickGiveUp(backend);
      phase = kAnswered;
    }
  };
  for (int pass = 0; pass < 2000000 && phase != kAnswered; ++pass) tv::RunPasses(*app, 1);
  ASSERT_EQ(phase, kAnswered);
  EXPECT_LT(ElapsedTicks(clock->Ticks(), openedAt), SecondsToTicks(3 * 3600));
  tv::RunForTicks(*app, SecondsToTicks(5));
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(QuestionShown(backend));
  // Live data and records went on while the box was open.
  EXPECT_GT(far.Stats().Answers, answersBefore + 6);
  EXPECT_EQ(CurrentCount(), regulator.Current().Count());
  EXPECT_GE(CurrentCount(), countBefore + 4);
  // The month's records stay in memory.
  ASSERT_NE(app->Cache.FindMonth(kEvaluated), nullptr);
  EXPECT_EQ(app->Cache.FindMonth(kEvaluated)->Count, 1);
}

using FailedWriteTest = StationTestBase<TMonitorApp>;

TEST_F(FailedWriteTest, AWriteFailingForAMinuteIsAskedOnce) {
  Start();
  const uint16_t month = 2027 * 12 + 4;
  app->Cache.AcquireMonth(month);
  ASSERT_TRUE(app->Cache.FindMonth(month)->Append(TQuarterRec{1 * 1440 + 15, 10, 20}));
  ScriptedFileOps ops;
  ops.Fail(ScriptedFileOps::kFsync, EIO);
  platform::ScopedFileOps installed(ops);
  int shown = 0;
  int32_t shownAt = 0;
  const int32_t start = clock->Ticks();
  backend.WhenEmpty = [&] {
    if (!QuestionShown(backend)) return;
    if (shown++ == 0) shownAt = clock->Ticks();
    ClickGiveUp(backend);
  };
  tv::RunForTicks(*app, SecondsToTicks(300));
  EXPECT_EQ(shown, 1);
  // Ten seconds to the first write, a minute of failures after it.
  EXPECT_GE(ElapsedTicks(shownAt, start), SecondsToTicks(70));
  EXPECT_LT(ElapsedTicks(shownAt, start), SecondsToTicks(75));
  EXPECT_EQ(app->Cache.FindMonth(month)->Count, 1);
}

TEST_F(FailedWriteTest, ATerminationEndsTheStationAndRescuesWhatCannotBeWritten) {
  struct Case {
    const char* what;
    int signalBeforeRun;  // else F8 ends the loop and the signal comes with the question
    int questions;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, 0}, {"SIGHUP", SIGHUP, 0}, {"F8, then SIGTERM", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RescueDir rescue;
    signal = 0;
    Start();
    const uint16_t month = 2026 * 12 + 4;
    std::filesystem::create_directory(MonthFileName(month) + ".DAT");
    app->Cache.AcquireMonth(month);
    ASSERT_TRUE(app->Cache.FindMonth(month)->Append(TQuarterRec{1 * 1440 + 15, 10, 20}));
    int shown = 0;
    bool wasShown = false;
    backend.WhenEmpty = [&] {
      const bool now = QuestionShown(backend);
      if (now && !wasShown) ++shown;
      wasShown = now;
      if (now) signal = SIGTERM;
    };
    signal = c.signalBeforeRun;
    if (signal == 0) backend.PushKey(tv::kbF8);
    app->Run();
    std::vector<std::string> notes;
    EXPECT_FALSE(app->WriteBackMonths(notes));
    EXPECT_EQ(shown, c.questions);
    ASSERT_EQ(notes.size(), 1u);
    const std::vector<std::string> copies = rescue.Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(notes[0].find(copies[0]), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("MAY2026.DAT"), std::string::npos) << notes[0];
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path("rescue") / copies[0]), 12u);
    backend.WhenEmpty = nullptr;
    app.reset();
    std::filesystem::remove_all("rescue");
    std::filesystem::remove(MonthFileName(month) + ".DAT");
  }
}

}  // namespace
