// A writer killed at any moment must leave either the old or the new month
// file on disk, never a mixture or a truncated one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/atomic_file.h"
#include "store/month_data.h"
#include "temp_dir.h"

namespace {

constexpr MonthIndex kJan = 2024 * 12;

TQuarterRec RecordAt(uint16_t k) {
  return {uint16_t(1440 + k), k, uint16_t(~k)};
}

// Loads, appends one record and saves, over and over, as the station does.
[[noreturn]] void WriteForever() {
  for (;;) {
    TMonthData m(kJan, Here());
    if (!m.Append(RecordAt(m.Count + 1)) || !m.Save()) ::_exit(2);
  }
}

// The number of records in a valid image; fails the test for any other.
int CheckImage(const std::vector<uint8_t>& bytes) {
  EXPECT_EQ(bytes.size() % 6, 0u);
  EXPECT_GE(bytes.size(), 6u);
  if (bytes.size() % 6 != 0 || bytes.size() < 6) return -1;
  auto word = [&](std::size_t i) { return uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  EXPECT_EQ(word(0), kJan);
  EXPECT_EQ(word(1), 0);
  EXPECT_EQ(word(2), 0);
  int count = int(bytes.size() / 6) - 1;
  for (int k = 1; k <= count; ++k) {
    TQuarterRec want = RecordAt(uint16_t(k));
    if (word(3 * k) != want.Minute || word(3 * k + 1) != want.Value1 ||
        word(3 * k + 2) != want.Value2) {
      ADD_FAILURE() << "record " << k << " of " << count << " is damaged";
      return -1;
    }
  }
  return count;
}

TEST(MonthFileKillTest, AKilledWriterLeavesTheOldOrTheNewFile) {
  TempDir dir;
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> delayMicros(0, 15000);
  int previous = -1;  // no file yet
  int kills = 0;
  int most = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteForever();
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ++kills;

    platform::RemoveStaleTemporaries();
    if (!std::filesystem::exists("JAN2024.DAT")) {
      ASSERT_EQ(previous, -1) << "the month file vanished";
      ASSERT_TRUE(DirNames().empty());
      continue;
    }
    ASSERT_EQ(DirNames(), std::vector<std::string>{"JAN2024.DAT"});
    int count = CheckImage(ReadBytes("JAN2024.DAT"));
    ASSERT_GE(count, previous) << "records were lost";
    previous = count;
    most = std::max(most, count);
    // Start over before the month is full, so that the writer never stops.
    if (count > 2500) {
      std::filesystem::remove("JAN2024.DAT");
      previous = -1;
    }
  }
  EXPECT_GT(kills, 20);
  EXPECT_GT(most, 10) << "the writer never got far enough to be caught mid-save";
  std::printf("%d kills, up to %d records\n", kills, most);
}

}  // namespace
