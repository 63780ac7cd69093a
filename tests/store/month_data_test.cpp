/*
 * Drives TMonthData against real month files in a temporary directory that is also the current
 * one, so plain relative names reach them. Constructing a month loads its file, Append and
 * SetReactive change the image in memory and set Dirty, and Save writes that image back only while
 * Dirty is set. Most tests write a file as 16-bit words, three for the header and three per
 * record, then compare the bytes after Save. ScriptedFileOps stands between Save or the load and
 * the file system where a failure or a count of renames is wanted.
 */
#include "store/month_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/clock.h"
#include "scripted_file_ops.h"
#include "temp_dir.h"

namespace {

// Months count from January of year 0, so this is 24288 and December of the same year is 24299.
constexpr MonthIndex kJan2024 = 2024 * 12;
// Days count from 1: minute 1455 divided by 1440 gives day 1, remainder 15. Anything below 1440
// therefore belongs to day 0, which is no day.
constexpr MinuteOfMonth Day1At0015 = 1440 + 15;

// The last case needs the zero padding: 999 * 12 + 8 is 11996, which splits into year 999 and
// month 8 counted from 0, giving SEP0999.
TEST(MonthFileNameTest, CodeAndFourDigitYear) {
  const std::pair<MonthIndex, const char*> cases[] = {{kJan2024, "JAN2024"},
                                                      {kJan2024 + 11, "DEC2024"},
                                                      {0, "JAN0000"},
                                                      {kJan2024 + 5, "JUN2024"},
                                                      {999 * 12 + 8, "SEP0999"}};
  for (const auto& [month, name] : cases) EXPECT_EQ(MonthFileName(month), name) << month;
}

class MonthDataTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // A fixed start at 1000 makes DirtySince predictable; time moves only when a test calls Set.
  platform::ScopedFakeClock clock_{1000};
};

TEST_F(MonthDataTest, AMonthWithoutFileStartsEmptyAndSavesItsHeader) {
  TMonthData m(kJan2024, Here());
  EXPECT_EQ(m.Count, 0);
  // Dirty from the start although nothing was appended; otherwise Save would skip the month and no
  // header would reach the disk.
  EXPECT_TRUE(m.Dirty);
  EXPECT_EQ(m.HeaderMonth(), kJan2024);
  EXPECT_FALSE(m.IsReactive(1));
  EXPECT_FALSE(m.IsReactive(2));
  ASSERT_TRUE(m.Save());
  EXPECT_FALSE(m.Dirty);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan2024, 0, 0}));
}

// Size divided by 6, rounded down, gives the records, and the first of them is the header: 20
// bytes make 3, so Count is 2. Fewer than 6 bytes count as no file at all, which leaves the month
// Dirty but is no load failure.
TEST_F(MonthDataTest, LoadingTakesWholeRecordsOnly) {
  struct Case {
    std::size_t bytes;
    uint16_t count;
    bool dirty;
  };
  // header only; three whole records and 2 bytes; less than a record
  const Case cases[] = {{6, 0, false}, {20, 2, false}, {5, 0, true}, {0, 0, true}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes =
        Words({kJan2024, 0, 0, Day1At0015, 120, 30, Day1At0015 + 15, 1, 2});
    // The 18 bytes above are cut to 6, 5 or 0, or lengthened to 20 with two 0xEE bytes.
    bytes.resize(c.bytes, 0xEE);
    WriteBytes("JAN2024.DAT", bytes);
    TMonthData m(kJan2024, Here());
    EXPECT_EQ(m.Count, c.count) << c.bytes;
    EXPECT_EQ(m.Dirty, c.dirty) << c.bytes;
    EXPECT_FALSE(m.LoadFailed);
  }
}

TEST_F(MonthDataTest, AnUnchangedMonthIsNotWrittenBack) {
  WriteBytes("JAN2024.DAT", Words({kJan2024, 0, 0, Day1At0015, 120, 30}));
  ScriptedFileOps ops;
  platform::ScopedFileOps scoped(ops);
  TMonthData m(kJan2024, Here());
  EXPECT_TRUE(m.Save());
  // Save also returns true when it has nothing to do, so only the count of renames shows that the
  // file was left alone.
  EXPECT_EQ(ops.renames, 0);
}

TEST_F(MonthDataTest, SaveWritesExactlyTheHeaderAndCountRecords) {
  // These 16 bytes are a header, one record and a 4-byte fragment. Count loads as 1, the append
  // takes slot 2, and nothing of the 7s may survive in the 18 bytes saved.
  WriteBytes("JAN2024.DAT", Words({kJan2024, 0, 0xFFFF, Day1At0015, 120, 30, 7, 7}));
  TMonthData m(kJan2024, Here());
  ASSERT_TRUE(m.Append({Day1At0015 + 15, 0xFFFF, 0x1234}));
  ASSERT_TRUE(m.Save());
  EXPECT_EQ(ReadBytes("JAN2024.DAT"),
            Words({kJan2024, 0, 0xFFFF, Day1At0015, 120, 30, Day1At0015 + 15, 0xFFFF, 0x1234}));
}

TEST_F(MonthDataTest, AStoredHeaderMonthIsKeptEvenWhenItDiffersFromTheName) {
  WriteBytes("JAN2024.DAT", Words({4321, 0, 0}));
  TMonthData m(kJan2024, Here());
  // The file name selects the file, but the header's month word is data and goes back unchanged on
  // Save.
  EXPECT_EQ(m.HeaderMonth(), 4321);
  ASSERT_TRUE(m.Append({Day1At0015, 1, 2}));
  ASSERT_TRUE(m.Save());
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({4321, 0, 0, Day1At0015, 1, 2}));
}

// The number includes the header, so 3071 yields 3070 quarter records. Each record carries its own
// index as first value, which lets a test tell a shifted record from the right one.
std::vector<uint8_t> FileOfRecords(std::size_t records) {
  std::vector<uint8_t> bytes = Words({kJan2024, 0, 0});
  for (std::size_t k = 1; k < records; ++k) {
    auto rec = Words({uint16_t(1440 + k), uint16_t(k), uint16_t(k + 1)});
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  return bytes;
}

TEST_F(MonthDataTest, AppendStopsAt3071Records) {
  WriteBytes("JAN2024.DAT", FileOfRecords(3071));  // header and 3070 records
  auto m = std::make_unique<TMonthData>(kJan2024, Here());
  ASSERT_EQ(m->Count, 3070);
  EXPECT_TRUE(m->Append({Day1At0015, 1, 2}));
  EXPECT_EQ(m->Count, 3071);
  // Cleared by hand so that a refused Append that still marked the month would be noticed.
  m->Dirty = false;
  EXPECT_FALSE(m->Append({Day1At0015, 3, 4}));
  EXPECT_EQ(m->Count, 3071);
  EXPECT_FALSE(m->Dirty);
}

// 3100 records are 18600 bytes; loading stops at 3072 of them, the header and 3071 quarter
// records, or 18432 bytes.
TEST_F(MonthDataTest, ALongerFileIsCutTo3072RecordsOnSave) {
  auto bytes = FileOfRecords(3100);
  WriteBytes("JAN2024.DAT", bytes);
  auto m = std::make_unique<TMonthData>(kJan2024, Here());
  EXPECT_EQ(m->Count, 3071);
  EXPECT_EQ(m->ValueOf(3071, 1), 3071);
  // Gives Save a change to write. It touches only the header, which is why the comparison below
  // starts at byte 6.
  m->SetReactive(1);
  ASSERT_TRUE(m->Save());
  auto saved = ReadBytes("JAN2024.DAT");
  ASSERT_EQ(saved.size(), 18432u);
  EXPECT_TRUE(std::equal(saved.begin() + 6, saved.end(), bytes.begin() + 6));
}

TEST_F(MonthDataTest, AccessorsSplitTheMinuteAndGiveZeroBeyondCount) {
  TMonthData m(kJan2024, Here());
  // The last quarter of day 31 is 46065, which still fits 16 bits: 46065 / 1440 is 31, remainder
  // 1425.
  m.Append({31 * 1440 + 23 * 60 + 45, 120, 30});
  m.Append(kFillerRec);
  EXPECT_EQ(m.DayOf(1), 31);
  EXPECT_EQ(m.MinuteOfDay(1), 23 * 60 + 45);
  EXPECT_EQ(m.ValueOf(1, 1), 120);
  EXPECT_EQ(m.ValueOf(1, 2), 30);
  EXPECT_EQ(m.DayOf(2), 0);
  EXPECT_EQ(m.MinuteOfDay(2), 1439);
  // Index 3 is the first past Count, 0xFFFF the largest a caller can pass; both must be stopped by
  // the check against Count, not by the size of the array.
  for (uint16_t beyond : {uint16_t(3), uint16_t(0xFFFF)}) {
    EXPECT_EQ(m.DayOf(beyond), 0);
    EXPECT_EQ(m.MinuteOfDay(beyond), 0);
    EXPECT_EQ(m.ValueOf(beyond, 1), 0);
  }
}

TEST_F(MonthDataTest, ColumnTexts) {
  TMonthData m(kJan2024, Here());
  m.Append({Day1At0015, 120, 30});
  m.Append({Day1At0015 + 15, 10, 20});
  m.Append({Day1At0015 + 30, 0xFFFF, 20});
  m.Append(kFillerRec);
  m.Append({31 * 1440 + 23 * 60 + 45, 65534, 0});
  struct Case {
    uint16_t index;
    uint8_t column;
    const char* text;
  };
  // Column 3 is the first value minus the second: 120 - 30 gives 90. Question marks replace it
  // when the result would be negative (10 - 20) or either value is 0xFFFF, while 65534 is still an
  // ordinary number. An index past Count gives hash marks in any column tried, and column 7
  // behaves like column 3.
  const Case cases[] = {
      {1, 0, "00:15"},      {1, 1, "  120 kW  "}, {1, 2, "   30 kW  "}, {1, 3, "   90 kW  "},
      {2, 3, "????? kW  "}, {3, 1, "????? kW  "}, {3, 3, "????? kW  "}, {4, 0, "23:59"},
      {4, 1, "????? kW  "}, {4, 2, "????? kW  "}, {4, 3, "????? kW  "}, {5, 0, "23:45"},
      {5, 3, "65534 kW  "}, {6, 0, "#####"},      {6, 2, "#####"},      {1, 7, "   90 kW  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.ColumnText(c.index, c.column), c.text) << c.index << "/" << int(c.column);
  }
  // The argument is a bit mask, so 2 means channel 2 alone. The unit changes but the text stays
  // ten characters wide, and the difference column keeps kW.
  m.SetReactive(2);
  EXPECT_EQ(m.ColumnText(1, 2), "   30 kVAr");
  EXPECT_EQ(m.ColumnText(1, 3), "   90 kW  ");
  EXPECT_EQ(m.ColumnText(1, 1), "  120 kW  ");
}

TEST_F(MonthDataTest, SetReactiveMarksDirtyOnlyOnAChange) {
  WriteBytes("JAN2024.DAT", Words({kJan2024, 0, 0xFFFF}));
  struct Case {
    uint8_t channels;
    bool dirty;
    bool reactive1;
    bool reactive2;
  };
  // Bit 0 stands for channel 1 and bit 1 for channel 2. 0xFE has bit 0 clear and bit 1 set, so it
  // equals the stored state and leaves the month clean.
  const Case cases[] = {
      {2, false, false, true},  // channel 2 already reactive
      {3, true, true, true},   {0, true, false, false},
      {1, true, true, false},  {0xFE, false, false, true},  // higher bits mean nothing
  };
  for (const auto& c : cases) {
    TMonthData m(kJan2024, Here());
    ASSERT_FALSE(m.Dirty);
    m.SetReactive(c.channels);
    EXPECT_EQ(m.Dirty, c.dirty) << int(c.channels);
    EXPECT_EQ(m.IsReactive(1), c.reactive1) << int(c.channels);
    EXPECT_EQ(m.IsReactive(2), c.reactive2) << int(c.channels);
  }
}

TEST_F(MonthDataTest, DirtySinceIsTheFirstUnsavedChange) {
  // With a file present the month loads clean; without one it would be Dirty before the clock
  // reaches 2000.
  WriteBytes("JAN2024.DAT", Words({kJan2024, 0, 0}));
  TMonthData m(kJan2024, Here());
  clock_->Set(2000);
  m.Append({Day1At0015, 1, 2});
  clock_->Set(3000);
  m.Append({Day1At0015 + 15, 1, 2});
  // The second append at 3000 must not move the time, or steady appends would keep making the
  // oldest unsaved change look recent. Only after a Save does the next change set it anew.
  EXPECT_EQ(m.DirtySince, 2000);
  ASSERT_TRUE(m.Save());
  clock_->Set(4000);
  m.SetReactive(1);
  EXPECT_EQ(m.DirtySince, 4000);
}

TEST_F(MonthDataTest, AFailedSaveKeepsTheImageAndTheOldFile) {
  auto old = Words({kJan2024, 0, 0, Day1At0015, 120, 30});
  WriteBytes("JAN2024.DAT", old);
  TMonthData m(kJan2024, Here());
  m.Append({Day1At0015 + 15, 5, 6});
  ScriptedFileOps ops;
  // Fails one fsync only, so the second Save below goes through with the same image.
  ops.Fail(ScriptedFileOps::kFsync, EIO, 1);
  platform::ScopedFileOps scoped(ops);
  EXPECT_FALSE(m.Save());
  EXPECT_TRUE(m.Dirty);
  EXPECT_EQ(m.SaveError, EIO);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), old);
  EXPECT_TRUE(m.Save());
  EXPECT_EQ(m.SaveError, 0);
  EXPECT_EQ(ReadBytes("JAN2024.DAT").size(), 18u);
}

// The injected error hits the load alone. Save then refuses because of LoadFailed for as long as
// something stands under the name; otherwise a nearly empty month would replace records nobody has
// read.
TEST_F(MonthDataTest, AFileThatCannotBeReadIsNeverOverwritten) {
  struct Case {
    ScriptedFileOps::Step step;
    int error;
  };
  // A read-only file (root opens it all the same, so the refusal is injected)
  // and a read error.
  const Case cases[] = {{ScriptedFileOps::kOpenRead, EACCES}, {ScriptedFileOps::kRead, EIO}};
  for (const auto& c : cases) {
    auto old = Words({kJan2024, 0, 0, Day1At0015, 120, 30});
    WriteBytes("JAN2024.DAT", old);
    ScriptedFileOps ops;
    ops.Fail(c.step, c.error, 1);
    platform::ScopedFileOps scoped(ops);
    TMonthData m(kJan2024, Here());
    EXPECT_TRUE(m.LoadFailed);
    EXPECT_EQ(m.Count, 0);
    EXPECT_TRUE(m.Dirty);
    m.Append({Day1At0015 + 15, 5, 6});
    EXPECT_FALSE(m.Save());
    // The reason is the load's: the file is there but could not be read.
    EXPECT_EQ(m.SaveError, c.error);
    EXPECT_EQ(ReadBytes("JAN2024.DAT"), old);
    // Once the user moves the file away, the month can be written.
    std::filesystem::rename("JAN2024.DAT", "JAN2024.OLD");
    EXPECT_TRUE(m.Save());
    // Only the record appended after the failed load is written; the earlier one stays in the file
    // moved away and is not merged.
    EXPECT_EQ(ReadBytes("JAN2024.DAT"), Words({kJan2024, 0, 0, Day1At0015 + 15, 5, 6}));
    std::filesystem::remove("JAN2024.DAT");
  }
}

// Something that only looks like a month file is neither read (a FIFO would
// block the station until a writer came) nor replaced by our empty month.
TEST_F(MonthDataTest, ANameThatIsNoRegularFileCountsAsUnreadable) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::filesystem::file_type type;
  };
  // The device is reached through a link, so the type has to be judged after following it.
  // /dev/zero never reports an end of file.
  const Case cases[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo("JAN2024.DAT", 0644), 0); },
       std::filesystem::file_type::fifo},
      {"directory", [] { std::filesystem::create_directory("JAN2024.DAT"); },
       std::filesystem::file_type::directory},
      {"device", [] { std::filesystem::create_symlink("/dev/zero", "JAN2024.DAT"); },
       std::filesystem::file_type::character},
  };
  for (const auto& c : cases) {
    c.make();
    ::alarm(5);  // a blocked open or read ends the test run instead of hanging it
    TMonthData m(kJan2024, Here());
    ::alarm(0);
    EXPECT_TRUE(m.LoadFailed) << c.what;
    EXPECT_EQ(m.Count, 0) << c.what;
    m.Append({Day1At0015, 5, 6});
    EXPECT_FALSE(m.Save()) << c.what;
    // status follows links, so the device case sees the character device behind the link, while a
    // link replaced by a month file would show as regular.
    EXPECT_EQ(std::filesystem::status("JAN2024.DAT").type(), c.type) << c.what;
    std::filesystem::remove("JAN2024.DAT");
  }
}

// A month file kept elsewhere behind a link (another disk, say) is read and
// written through the link: the file it leads to gets the records.
TEST_F(MonthDataTest, AMonthFileThatIsALinkIsWrittenThroughIt) {
  std::filesystem::create_directory("elsewhere");
  WriteBytes("elsewhere/jan.dat", Words({kJan2024, 0, 0, Day1At0015, 120, 30}));
  ASSERT_EQ(::symlink("elsewhere/jan.dat", "JAN2024.DAT"), 0);
  TMonthData m(kJan2024, Here());
  ASSERT_EQ(m.Count, 1);
  m.Append({Day1At0015 + 15, 5, 6});
  ASSERT_TRUE(m.Save());
  // Renaming a new file onto the link's own name would turn the link into a regular file and leave
  // the linked one outdated.
  EXPECT_TRUE(std::filesystem::is_symlink("JAN2024.DAT"));
  EXPECT_EQ(ReadBytes("elsewhere/jan.dat"),
            Words({kJan2024, 0, 0, Day1At0015, 120, 30, Day1At0015 + 15, 5, 6}));
  // Also shows that no temporary file is left beside the link.
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"JAN2024.DAT", "elsewhere"}));
}

TEST_F(MonthDataTest, DoneDestroysTheMonthsLinkedBehind) {
  // Under the address sanitizer a missed object shows as a leak.
  auto* first = new TMonthData(kJan2024, Here());
  first->Next = new TMonthData(kJan2024 + 1, Here());
  first->Next->Next = new TMonthData(kJan2024 + 2, Here());
  // Deleting the head must free the whole chain through Next. All three months are Dirty, having
  // no files, so a destructor that saved would leave files behind.
  delete first;
  EXPECT_TRUE(DirNames().empty());  // destroying never saves
}

}  // namespace
