/*
 * Checks how the month cache keeps months of records in a linked list, counts their holders and
 * gets them onto disk. The last release of a month writes its file; if that fails, the month stays
 * on the list until a later AskAboutFailedWrites or SaveDueMonths succeeds, or WriteBackAll puts a
 * copy elsewhere. The tests work in a temporary directory, with a fake clock and with file
 * operations that fail on request, and they pass the time in as ticks. The question whether to try
 * again is answered from a script, or by keys and clicks on a real box drawn on a test screen.
 */
#include "store/month_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ticks.h"
#include "scripted_file_ops.h"
#include "temp_dir.h"
#include "toolkit/message_boxes.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/testing/test_backend.h"

namespace {

// A month's index is its year times 12 plus the month counted from 0, so January 2024 is 24288 and
// March 24290. The same number is the first word of the month's file.
constexpr MonthIndex kJan = 2024 * 12;
constexpr MonthIndex kFeb = kJan + 1;
constexpr MonthIndex kMar = kJan + 2;
// What the question may return. While the station runs, kGiveUp alone stops the immediate retry;
// kEsc, and 0 when no box was shown, count as kRetry.
constexpr uint16_t kRetry = 12, kGiveUp = 13, kEsc = 11;

class MonthCacheTest : public ::testing::Test {
 protected:
  // Answers the retry question from a script and counts how often it was asked.
  uint16_t Ask() {
    // Counted before anything else, so a question beyond the script is counted too.
    ++asked_;
    // Runs while the question is still open, which lets a test change the cache underneath the
    // caller that is waiting for the answer.
    if (during_) during_();
    if (answers_.empty()) {
      ADD_FAILURE() << "asked more often than scripted";
      // Giving up is the answer that does not call for another try at once, so a question too many
      // ends as a failed test and not as a row of further questions.
      return kGiveUp;
    }
    uint16_t answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // The months in list order, which is the order they were acquired in and not that of the
  // calendar.
  std::vector<MonthIndex> Order() {
    std::vector<MonthIndex> months;
    for (TMonthData* m = cache_.OpenMonths; m != nullptr; m = m->Next)
      months.push_back(m->MonthIndex);
    return months;
  }

  // The order of the members matters, as they are built from top to bottom and destroyed from
  // bottom to top. The cache comes last: it starts out in the temporary directory with the fake
  // clock and file operations in place, and its callback uses the members above it, which outlive
  // it.
  TempDir dir_;
  platform::ScopedFakeClock clock_{1000};
  ScriptedFileOps ops_;
  platform::ScopedFileOps scopedOps_{ops_};
  int asked_ = 0;
  std::deque<uint16_t> answers_;
  std::function<void()> during_;
  TMonthCache cache_{Here(), [this] { return Ask(); }};
};

TEST_F(MonthCacheTest, TheLastReleaseWritesAndRemovesTheMonth) {
  cache_.AcquireMonth(kJan);
  cache_.AcquireMonth(kJan);
  ASSERT_EQ(Order(), std::vector<MonthIndex>{kJan});
  // ExtraHolders counts the holders beyond the first: two acquires give 1, one release brings it
  // to 0 with the month still held, and the next release is the last.
  EXPECT_EQ(cache_.FindMonth(kJan)->ExtraHolders, 1);
  cache_.ReleaseMonth(kJan);
  ASSERT_NE(cache_.FindMonth(kJan), nullptr);
  EXPECT_EQ(cache_.FindMonth(kJan)->ExtraHolders, 0);
  EXPECT_FALSE(std::filesystem::exists("JAN2024.DAT"));
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(cache_.OpenMonths, nullptr);
  // A month without records still gets a file, made of its header: the index and two zero words, 6
  // bytes.
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0}));  // header only
  EXPECT_EQ(asked_, 0);
}

TEST_F(MonthCacheTest, ReleasingAMonthThatIsNotOpenDoesNothing) {
  cache_.AcquireMonth(kJan);
  cache_.ReleaseMonth(kFeb);
  EXPECT_EQ(Order(), std::vector<MonthIndex>{kJan});
  // A month's file is put in place by a rename, so counting renames counts the writes that got
  // through.
  EXPECT_EQ(ops_.renames, 0);
}

TEST_F(MonthCacheTest, FindMonthLinkEndsAtTheNilLinkWhenNotFound) {
  cache_.AcquireMonth(kJan);
  cache_.AcquireMonth(kFeb);
  TMonthData** link;
  EXPECT_TRUE(cache_.FindMonthLink(kFeb, link));
  // The link is the address of the pointer that leads to the month: OpenMonths itself for the
  // first one, the Next of the month before for the others. Without a match it is the empty Next
  // at the end of the list.
  EXPECT_EQ(link, &cache_.OpenMonths->Next);
  EXPECT_FALSE(cache_.FindMonthLink(kMar, link));
  EXPECT_EQ(link, &cache_.OpenMonths->Next->Next);
  // Starts as a pointer that is not null, to show that a failed search clears it and does not just
  // leave it alone.
  TMonthData* data = reinterpret_cast<TMonthData*>(1);
  EXPECT_FALSE(cache_.FindMonth(kMar, data));
  EXPECT_EQ(data, nullptr);
}

TEST_F(MonthCacheTest, RemovingTheMiddleMonthKeepsTheOrder) {
  for (MonthIndex m : {kMar, kJan, kFeb}) cache_.AcquireMonth(m);
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(Order(), (std::vector<MonthIndex>{kMar, kFeb}));
}

TEST_F(MonthCacheTest, AMonthThatCannotBeWrittenStaysInMemoryAndTheReleaseAsksNothing) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  // The last argument is how often the operation fails: the release's own write uses up the single
  // failure here, and the write at the end of the test succeeds.
  ops_.Fail(ScriptedFileOps::kRename, EIO, 1);
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(asked_, 0);
  TMonthData* jan = cache_.FindMonth(kJan);
  ASSERT_NE(jan, nullptr);
  EXPECT_TRUE(jan->Released);
  EXPECT_EQ(jan->Count, 1);
  cache_.ReleaseMonth(kJan);  // it has no holder left: nothing happens
  ASSERT_EQ(cache_.FindMonth(kJan), jan);
  // Acquired again it is held as it is, records and all.
  cache_.AcquireMonth(kJan);
  EXPECT_FALSE(jan->Released);
  // 0 and not 1: the released month had no holder left, so this acquire is its first.
  EXPECT_EQ(jan->ExtraHolders, 0);
  EXPECT_EQ(jan->Count, 1);
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(cache_.OpenMonths, nullptr);
  // A record takes three 16-bit words behind the three of the header, so one record makes a file
  // of 12 bytes.
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
}

// A directory that may be written but not read (mode 0333) cannot be
// synced after the rename: the month is written all the same, never kept
// back nor rescued, and a line says so once.
TEST_F(MonthCacheTest, AWriteWhoseDirectoryCannotBeSyncedIsAWrite) {
  cache_.AcquireMonth(kJan);
  cache_.AcquireMonth(kJan);
  TMonthData* jan = cache_.FindMonth(kJan);
  jan->Append({1440 + 15, 1, 2});
  ops_.Fail(ScriptedFileOps::kOpenRead, EACCES);  // the directory's open for its sync
  // The rename has already put the new file in place when the directory's sync fails, so the month
  // counts as saved and is no longer dirty. Treated as a failure, it would be written again and
  // again in such a directory.
  EXPECT_TRUE(cache_.SaveMonth(*jan, clock_->Ticks()));
  EXPECT_FALSE(jan->SaveFailing);
  EXPECT_FALSE(jan->Dirty);
  const std::vector<std::string> notes = cache_.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("JAN2024.DAT written, but its directory could not be synced"),
            std::string::npos)
      << notes[0];
  EXPECT_NE(notes[0].find("Permission denied"), std::string::npos) << notes[0];
  jan->Append({1440 + 30, 3, 4});
  // The month was acquired twice, so this release only drops the extra holder and the next one
  // writes.
  cache_.ReleaseMonth(kJan);
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(cache_.OpenMonths, nullptr);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2, 1440 + 30, 3, 4}));
  // The write at the release met the same failing sync, but TakeNotes had emptied the list above
  // and the month does not repeat its note.
  EXPECT_TRUE(cache_.TakeNotes().empty());  // said once for the month
  EXPECT_EQ(asked_, 0);
}

TEST_F(MonthCacheTest, AReleasedMonthThatCannotBeWrittenIsAskedAbout) {
  struct Case {
    int failures;  // the release's own write included
    std::vector<uint16_t> answers;
    int asked;
    bool written;
  };
  // In the first case the release fails, the first question leads to a retry that fails too, and
  // the second to one that succeeds: two failures, two questions. In the second case one failure
  // is enough, because giving up leaves the month unwritten.
  const Case cases[] = {
      {2, {kRetry, kRetry}, 2, true},  // "Opakovat" tries again at once
      {1, {kGiveUp}, 1, false},        // "Zrusit": kept, and retried without a question
      {1, {kEsc}, 1, true},            // Esc counts as "Opakovat"
      {2, {0, kRetry}, 2, true},       // no box shown: tries again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    asked_ = 0;
    answers_.assign(c.answers.begin(), c.answers.end());
    // The file of the case before must go, or the month would be loaded with a record already in
    // it.
    std::filesystem::remove("JAN2024.DAT");
    cache_.AcquireMonth(kJan);
    cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
    ops_.Fail(ScriptedFileOps::kRename, EIO, c.failures);
    cache_.ReleaseMonth(kJan);
    // More calls than any case has questions, so a month that was given up, or already written,
    // would be caught asking again.
    for (int i = 0; i < 5; ++i) cache_.AskAboutFailedWrites(clock_->Ticks());
    EXPECT_EQ(asked_, c.asked);
    EXPECT_EQ(std::filesystem::exists("JAN2024.DAT"), c.written);
    EXPECT_EQ(cache_.OpenMonths == nullptr, c.written);
    // What was kept is written by the quiet retry, ten seconds on.
    clock_->Advance(SecondsToTicks(10));
    // Only the month that was given up is still there to be written; for the other cases the list
    // is already empty. The count of questions must not move either way.
    cache_.SaveDueMonths(clock_->Ticks());
    EXPECT_EQ(cache_.OpenMonths, nullptr);
    EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
    EXPECT_EQ(asked_, c.asked);
    // A write goes to a temporary file first, and after the failures as well as the success only
    // JAN2024.DAT may remain.
    EXPECT_EQ(DirNames().size(), 1u) << "a temporary was left behind";
  }
}

TEST_F(MonthCacheTest, AHeldMonthFailingForAMinuteIsAskedOnceUntilItsRelease) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  // No count is given, so the sync of the file fails for the whole test.
  ops_.Fail(ScriptedFileOps::kFsync, EIO);
  const int32_t start = clock_->Ticks();
  // The append makes the month dirty at start, and a dirty month is first written ten seconds
  // later. The minute of failures is measured from that first failed try, not from the change.
  const int32_t firstTry = start + SecondsToTicks(10);
  for (int32_t t = start; t < firstTry + SecondsToTicks(60); ++t) {
    cache_.SaveDueMonths(t);
    cache_.AskAboutFailedWrites(t);
  }
  EXPECT_EQ(asked_, 0);  // under a minute of failures
  answers_ = {kGiveUp};
  // Exactly 60 seconds after the first failure the question is due; the loop above stopped one
  // tick short of it.
  cache_.AskAboutFailedWrites(firstTry + SecondsToTicks(60));
  EXPECT_EQ(asked_, 1);
  // Nine more minutes of failing retries, in steps of 50 ticks to keep the loop short. Having been
  // given up once, a held month is not asked about again.
  for (int32_t t = firstTry + SecondsToTicks(60); t < firstTry + SecondsToTicks(600); t += 50) {
    cache_.SaveDueMonths(t);
    cache_.AskAboutFailedWrites(t);
  }
  EXPECT_EQ(asked_, 1);  // "Zrusit": retried quietly
  answers_ = {kGiveUp};
  // The release tries to write, fails, and takes back the earlier giving up, so the next call may
  // ask once more. Even after that second refusal the month keeps its record in memory.
  cache_.ReleaseMonth(kJan);
  cache_.AskAboutFailedWrites(firstTry + SecondsToTicks(600));
  EXPECT_EQ(asked_, 2);  // the release asks again
  ASSERT_NE(cache_.FindMonth(kJan), nullptr);
  EXPECT_EQ(cache_.FindMonth(kJan)->Count, 1);
}

TEST_F(MonthCacheTest, MonthsStayFoundWhileTheQuestionIsOpen) {
  cache_.AcquireMonth(kJan);
  ops_.Fail(ScriptedFileOps::kRename, EIO, 1);
  answers_ = {kRetry};
  bool foundDuring = false;
  // The month has to stay on the list until its write has succeeded: code that runs while the box
  // is open may still look it up.
  during_ = [&] { foundDuring = cache_.FindMonth(kJan) != nullptr; };
  cache_.ReleaseMonth(kJan);
  cache_.AskAboutFailedWrites(clock_->Ticks());
  EXPECT_TRUE(foundDuring);
  EXPECT_EQ(cache_.OpenMonths, nullptr);
}

TEST_F(MonthCacheTest, TheListMayChangeWhileTheQuestionIsOpen) {
  for (MonthIndex m : {kJan, kFeb, kMar}) cache_.AcquireMonth(m);
  // The one failure is used up by the release of March. February's release during the question and
  // the retry of March afterwards both succeed.
  ops_.Fail(ScriptedFileOps::kRename, EIO, 1);
  cache_.ReleaseMonth(kMar);
  answers_ = {kRetry};
  // The month in front of the one asked about goes away meanwhile (its
  // Next was the link to that month).
  during_ = [&] { cache_.ReleaseMonth(kFeb); };
  // The cache must not hold on to a link across the question: the list is January, February,
  // March, and the link to March lies inside February, which is gone when the answer comes. It has
  // to find March afresh to remove it.
  cache_.AskAboutFailedWrites(clock_->Ticks());
  EXPECT_EQ(Order(), std::vector<MonthIndex>{kJan});
  EXPECT_TRUE(std::filesystem::exists("MAR2024.DAT"));
  EXPECT_TRUE(std::filesystem::exists("FEB2024.DAT"));
}

TEST_F(MonthCacheTest, AHolderGainedWhileTheQuestionIsOpenKeepsTheMonth) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  ops_.Fail(ScriptedFileOps::kRename, EIO, 1);
  cache_.ReleaseMonth(kJan);
  answers_ = {kGiveUp};
  // The acquire takes the month back while its question is open, so the answer that follows must
  // neither drop it nor leave it marked as released.
  during_ = [&] { cache_.AcquireMonth(kJan); };
  cache_.AskAboutFailedWrites(clock_->Ticks());
  ASSERT_NE(cache_.FindMonth(kJan), nullptr);
  EXPECT_FALSE(cache_.FindMonth(kJan)->Released);
  EXPECT_EQ(cache_.FindMonth(kJan)->ExtraHolders, 0);
  EXPECT_EQ(cache_.FindMonth(kJan)->Count, 1);
}

TEST_F(MonthCacheTest, ReleaseAllWritesEveryMonthOnceAndEmptiesTheList) {
  WriteBytes("FEB2024.DAT", Words({kFeb, 0, 0}));
  for (MonthIndex m : {kJan, kFeb, kMar, kFeb}) cache_.AcquireMonth(m);
  for (MonthIndex m : {kJan, kFeb, kMar}) cache_.FindMonth(m)->Append({1440 + 15, m, 0});
  // Lets go of the months whatever their holder counts: February was acquired twice and is still
  // written just once, which makes three renames for three months.
  cache_.ReleaseAll();
  EXPECT_EQ(cache_.OpenMonths, nullptr);
  EXPECT_EQ(ops_.renames, 3);
  for (const char* name : {"JAN2024.DAT", "FEB2024.DAT", "MAR2024.DAT"}) {
    EXPECT_EQ(ReadBytes(name).size(), 12u) << name;
  }
}

TEST_F(MonthCacheTest, ChangedMonthsAreWrittenTenSecondsAfterTheFirstChange) {
  const int32_t tenSeconds = SecondsToTicks(10);
  const int32_t start = platform::kTicksPerDay - 50;  // the change comes just before midnight
  clock_->Set(start);
  // With a file already there, the append below is the first thing the month has to write, and the
  // ten seconds run from it.
  WriteBytes("JAN2024.DAT", Words({kJan, 0, 0}));
  cache_.AcquireMonth(kJan);
  TMonthData* jan = cache_.FindMonth(kJan);
  jan->Append({1440 + 15, 1, 2});
  // The interval across midnight is measured the station's way, with its
  // day of SecondsToTicks(86400) ticks.
  const int32_t almost = start + tenSeconds - 1 - SecondsToTicks(86400);
  ASSERT_GE(almost, 0);  // the deadline lies after midnight
  ASSERT_EQ(ElapsedTicks(almost, start), tenSeconds - 1);
  cache_.SaveDueMonths(almost);
  EXPECT_EQ(ops_.renames, 0);
  cache_.SaveDueMonths(almost + 1);
  EXPECT_EQ(ops_.renames, 1);
  EXPECT_FALSE(jan->Dirty);
  EXPECT_EQ(ReadBytes("JAN2024.DAT").size(), 12u);
  // Twenty seconds on, the month is clean, so no second rename follows.
  cache_.SaveDueMonths(almost + 2 * tenSeconds);
  EXPECT_EQ(ops_.renames, 1);  // nothing new to write
}

TEST_F(MonthCacheTest, AFailedTimelyWriteIsRetriedLaterWithoutAsking) {
  const int32_t tenSeconds = SecondsToTicks(10);
  WriteBytes("JAN2024.DAT", Words({kJan, 0, 0}));
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  // The sync of the file comes before the rename, so a failure here leaves the old JAN2024.DAT
  // untouched and the rename count at 0.
  ops_.Fail(ScriptedFileOps::kFsync, EIO, 1);
  cache_.SaveDueMonths(1000 + tenSeconds);
  EXPECT_TRUE(cache_.FindMonth(kJan)->Dirty);
  // The next try comes ten seconds after the failed one: with the change at tick 1000, nothing
  // happens one tick before 1000 plus twenty seconds, and the write goes through on that tick.
  cache_.SaveDueMonths(1000 + 2 * tenSeconds - 1);
  EXPECT_EQ(ops_.renames, 0);
  cache_.SaveDueMonths(1000 + 2 * tenSeconds);
  EXPECT_EQ(ops_.renames, 1);
  EXPECT_EQ(asked_, 0);
  cache_.ReleaseMonth(kJan);
  EXPECT_EQ(ops_.renames, 1);  // already on disk
}

// The station's own question box on the test screen: what the user sees and
// presses decides whether the write is tried again.
class MonthCacheOnScreenTest : public ::testing::Test {
 protected:
  // The application needs its backend in place when it is built, and still when it is destroyed,
  // so TearDown takes them down in the opposite order.
  void SetUp() override {
    tv::InstallBackend(&backend_);
    app_ = std::make_unique<tv::TApplication>();
  }
  void TearDown() override {
    app_.reset();
    tv::InstallBackend(nullptr);
  }

  // Answers each question, in turn, with the next action, and notes what the
  // screen showed at that moment.
  void AnswerWith(std::vector<std::function<void()>> actions) {
    // The lambda keeps its own copy of the actions and its own place in them, so one action is
    // spent on each question. It looks for the box's text on the 25 rows of the screen first;
    // without that, a key could go to something other than the question.
    backend_.WhenEmpty = [this, actions, next = std::size_t{0}]() mutable {
      bool shown = false;
      for (int y = 0; y < 25 && !shown; ++y) {
        shown = backend_.Row(y).find("Chyba zapisu !") != std::string::npos;
      }
      if (!shown || next >= actions.size()) return;
      ++shown_;
      actions[next++]();
    };
  }

  // The "Zrusit" button of the centred 50 x 7 box.
  void ClickGiveUp() {
    // The box's corner is worked out from the desktop's size, and the button lies 30 columns and 4
    // rows into the box. On a desktop of 80 by 23 that is column 15 + 30 = 45 and row 8 + 4 = 12,
    // counted from the desktop's corner.
    tv::TRect desk = tv::TProgram::DeskTop->GetBounds();
    backend_.PushClick(desk.A.X + (desk.Width() - 50) / 2 + 30,
                       desk.A.Y + (desk.Height() - 7) / 2 + 4);
  }

  TempDir dir_;
  platform::ScopedFakeClock clock_{1000};
  ScriptedFileOps ops_;
  platform::ScopedFileOps scopedOps_{ops_};
  tv::TTestBackend backend_;
  std::unique_ptr<tv::TApplication> app_;
  int shown_ = 0;
  TMonthCache cache_{Here(),
                     [] { return QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20); }};
};

TEST_F(MonthCacheOnScreenTest, EnterAndEscTryAgainUntilTheWriteSucceeds) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  // The release fails, and so does the retry after Enter; the retry after Esc succeeds. The third
  // call below finds no month left to ask about.
  ops_.Fail(ScriptedFileOps::kRename, EIO, 2);
  AnswerWith({[&] { backend_.PushKey(tv::kbEnter); }, [&] { backend_.PushKey(tv::kbEsc); }});
  cache_.ReleaseMonth(kJan);
  for (int i = 0; i < 3; ++i) cache_.AskAboutFailedWrites(clock_->Ticks());
  EXPECT_EQ(shown_, 2);
  EXPECT_EQ(cache_.OpenMonths, nullptr);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
}

TEST_F(MonthCacheOnScreenTest, ZrusitKeepsTheMonthInMemoryUnwritten) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  ops_.Fail(ScriptedFileOps::kRename, EIO, 1);
  AnswerWith({[&] { ClickGiveUp(); }});
  cache_.ReleaseMonth(kJan);
  cache_.AskAboutFailedWrites(clock_->Ticks());
  // A second call shows no box, because the month has been given up and is only retried quietly.
  cache_.AskAboutFailedWrites(clock_->Ticks());
  EXPECT_EQ(shown_, 1);
  ASSERT_NE(cache_.OpenMonths, nullptr);
  EXPECT_EQ(cache_.OpenMonths->Count, 1);
  EXPECT_TRUE(DirNames().empty());
}

// At the end of the program a month that cannot be written (a directory has
// its name) is asked about while someone can answer, then rescued.
class MonthCacheWriteBackTest : public MonthCacheTest {
 protected:
  // Sets up two places for rescued copies, the directory named by MDSTATION_RESCUE_DIR and, when
  // that one cannot take a copy, the home directory. The pause between tries is set to 0 so that
  // the tests do not wait in real time.
  void SetUp() override {
    std::filesystem::create_directory("rescue");
    std::filesystem::create_directory("home");
    Setenv("MDSTATION_RESCUE_DIR", (dir_.Path() / "rescue").string());
    Setenv("HOME", (dir_.Path() / "home").string());
    // Under a service manager the temporary directory, where these lie, is no place for copies.
    Unsetenv("INVOCATION_ID");
    cache_.RetryPauseMs = 0;
  }
  void TearDown() override {
    // Values go back in the order they were saved, so a test may set a name only once: a second
    // entry for it would put the test's own value back last. A name that was not set before is
    // removed, not left empty.
    for (auto& [name, value] : saved_) {
      if (value.has_value()) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Setenv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unsetenv(const std::string& name) {
    // Goes through Setenv only to have the old value saved, then removes the name.
    Setenv(name, "");
    ::unsetenv(name.c_str());
  }
  std::vector<std::string> Names(const char* dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(MonthCacheWriteBackTest, AMonthThatCannotBeWrittenIsRescuedAtTheEnd) {
  struct Case {
    const char* what;
    bool canAsk;
    std::vector<uint16_t> answers;
    bool rescueDirMissing;
  };
  // An answer of 0 leads straight to the rescue here, while AskAboutFailedWrites takes it as a
  // wish to try again: at the end of the program there is no later call to wait for.
  const Case cases[] = {
      {"asked, then given up", true, {kRetry, kGiveUp}, false},
      {"nobody to ask", false, {}, false},
      {"no box can be shown", true, {0}, false},
      {"the first place cannot take it", false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A file cannot be renamed over a directory, so January's write fails however often it is
    // tried, without a scripted failure.
    std::filesystem::create_directory("JAN2024.DAT");
    if (c.rescueDirMissing) std::filesystem::remove("rescue");
    asked_ = 0;
    answers_.assign(c.answers.begin(), c.answers.end());
    cache_.AcquireMonth(kJan);
    cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
    cache_.AcquireMonth(kFeb);  // writable
    std::vector<std::string> notes;
    // False says that some month did not get into its own file, even though its copy was made.
    // February can be written and must not suffer from January's trouble.
    EXPECT_FALSE(cache_.WriteBackAll([&] { return c.canAsk; }, notes));
    EXPECT_EQ(asked_, int(c.answers.size()));
    EXPECT_EQ(cache_.OpenMonths, nullptr);
    EXPECT_TRUE(std::filesystem::exists("FEB2024.DAT"));
    EXPECT_TRUE(std::filesystem::is_directory("JAN2024.DAT"));
    const char* place = c.rescueDirMissing ? "home" : "rescue";
    const std::vector<std::string> copies = Names(place);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].rfind("JAN2024.DAT.rescued-", 0), 0u) << copies[0];
    const std::string copy = (dir_.Path() / place / copies[0]).string();
    EXPECT_EQ(ReadBytes(copy), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(copy), std::string::npos) << notes[0];
    // The note names both the copy and the file it belongs to, so that whoever reads it can put
    // the month back by hand.
    EXPECT_NE(notes[0].find((dir_.Path() / "JAN2024.DAT").string()), std::string::npos) << notes[0];
    // The cases share one directory, cache and fixture, so both places are emptied and made again,
    // including the one a case may have removed.
    std::filesystem::remove_all("rescue");
    std::filesystem::remove_all("home");
    std::filesystem::create_directory("rescue");
    std::filesystem::create_directory("home");
    std::filesystem::remove("JAN2024.DAT");
    std::filesystem::remove("FEB2024.DAT");
  }
}

// The end of a station in such a directory: exit code 0, no rescue copy,
// the line about the sync among the notes for stderr.
TEST_F(MonthCacheWriteBackTest, AMonthWhoseDirectoryCannotBeSyncedNeedsNoRescue) {
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  ops_.Fail(ScriptedFileOps::kOpenRead, EACCES);
  std::vector<std::string> notes;
  // A failed sync of the directory does not make the result false, but its note still reaches the
  // caller.
  EXPECT_TRUE(cache_.WriteBackAll([] { return false; }, notes));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("could not be synced"), std::string::npos) << notes[0];
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
  EXPECT_TRUE(Names("rescue").empty());
}

TEST_F(MonthCacheWriteBackTest, MonthsThatCanBeWrittenNeedNoRescue) {
  cache_.AcquireMonth(kJan);
  cache_.AcquireMonth(kJan);
  cache_.FindMonth(kJan)->Append({1440 + 15, 1, 2});
  // With nobody to ask, the cache has to try a third time by itself, and that write succeeds. The
  // month has two holders, which does not keep WriteBackAll from finishing with it.
  ops_.Fail(ScriptedFileOps::kRename, EIO, 2);  // fails at the release and once more
  std::vector<std::string> notes;
  EXPECT_TRUE(cache_.WriteBackAll([] { return false; }, notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan, 0, 0, 1440 + 15, 1, 2}));
  EXPECT_TRUE(Names("rescue").empty());
}

}  // namespace

namespace {

// The cache tells its owner about every file the reader found something
// wrong with, as it loads it; it leaves the file as the reader took it.
TEST_F(MonthCacheTest, AFileWithProblemsIsNoticedAtEachLoadAndLeftAsItIs) {
  // February's header in a file named for March, with two records behind it: the name decides
  // which month is loaded, and the records are taken as they are.
  const std::vector<uint8_t> foreign = Words({kFeb, 0, 0, 1440 + 15, 1, 2, 1440 + 30, 3, 4});
  WriteBytes("MAR2024.DAT", foreign);
  std::vector<uint8_t> stray = Words({kJan, 0, 0});
  // A single byte behind the header, too little for a record of 6 bytes.
  stray.push_back(7);
  WriteBytes("JAN2024.DAT", stray);
  cache_.AcquireMonth(kMar);
  cache_.AcquireMonth(kJan);
  cache_.AcquireMonth(kFeb);  // no file: nothing to notice
  TMonthCache::TFileNotice notice;
  // Notices come out one for each troubled file, in the order the months were loaded, and are gone
  // once taken. February had no file and so adds none.
  ASSERT_TRUE(cache_.TakeFileNotice(notice));
  EXPECT_EQ(notice.Month, kMar);
  EXPECT_EQ(notice.Count, 2);
  ASSERT_EQ(notice.Problems.size(), 1u);
  EXPECT_EQ(notice.Problems[0].Kind, TFileProblemKind::ForeignHeader);
  EXPECT_EQ(notice.Problems[0].Value, kFeb);
  ASSERT_TRUE(cache_.TakeFileNotice(notice));
  EXPECT_EQ(notice.Month, kJan);
  ASSERT_EQ(notice.Problems.size(), 1u);
  EXPECT_EQ(notice.Problems[0].Kind, TFileProblemKind::PartialRecord);
  EXPECT_FALSE(cache_.TakeFileNotice(notice));

  // Nothing was changed, so the release leaves the file alone, byte for byte. Loading it again
  // finds the same problem and gives a fresh notice.
  cache_.ReleaseMonth(kMar);
  EXPECT_EQ(ReadBytes("MAR2024.DAT"), foreign);
  cache_.AcquireMonth(kMar);
  ASSERT_TRUE(cache_.TakeFileNotice(notice));
  EXPECT_EQ(notice.Month, kMar);
  // Its records written back behind the stored header, which stays.
  cache_.FindMonth(kMar)->Append({1440 + 45, 5, 6});
  cache_.ReleaseMonth(kMar);
  EXPECT_EQ(ReadBytes("MAR2024.DAT"),
            Words({kFeb, 0, 0, 1440 + 15, 1, 2, 1440 + 30, 3, 4, 1440 + 45, 5, 6}));
}

}  // namespace
