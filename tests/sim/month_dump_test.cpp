/*
 * Checks the month files DumpMonths writes from a simulated regulator, and the stems MonthFileStem
 * gives them. The regulator is built at 01:00 on 1 January 2027, so January has just four records
 * and December only its kept days. The files are read back as raw bytes and compared in 6-byte
 * entries of three words, low byte first, the first entry being a header. The fixture makes a
 * temporary directory for each of its tests and removes it afterwards.
 */
#include "sim/month_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/civil_time.h"

namespace sim {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t Word(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

class MonthDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the name must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/mdsim_dump_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
};

TEST_F(MonthDumpTest, WritesEachHeldMonthAsTheStationsMonthFile) {
  RegulatorSettings settings;
  settings.KeepDays = 2;
  settings.ChannelFlags = 2;
  Regulator r(settings, *ParseCivil("2027-01-01 01:00"));
  std::string error;
  ASSERT_TRUE(DumpMonths(r, Dir.string(), &error)) << error;

  const std::vector<uint8_t> jan = ReadFile(Dir / "JAN2027.DAT");
  ASSERT_EQ(jan.size(), 6u * (1 + 4));
  EXPECT_EQ(Word(jan, 0), MonthNumberOf(2027, 1));
  EXPECT_EQ(Word(jan, 2), 0);
  EXPECT_EQ(Word(jan, 4), 0xFFFF);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(Word(jan, 6 * k), 1440 + 15 * (k - 1));
    EXPECT_EQ(Word(jan, 6 * k + 2), r.Current().Recs[k - 1].Value1);
    EXPECT_EQ(Word(jan, 6 * k + 4), r.Current().Recs[k - 1].Value2);
  }

  // December: fillers for the 29 days the regulator no longer holds.
  const std::vector<uint8_t> dec = ReadFile(Dir / "DEC2026.DAT");
  ASSERT_EQ(dec.size(), 6u * (1 + 2976));
  EXPECT_EQ(Word(dec, 0), MonthNumberOf(2026, 12));
  // With 2 of 31 days kept, 29 * 96 = 2784 entries are fillers. They carry minute 1439, one below
  // 1440, the stamp of day 1 at 00:00, so no record can share it. Entry 2785 is then day 30 at
  // 00:00.
  const size_t fillers = 29 * 96;
  for (size_t k : {size_t{1}, fillers}) {
    EXPECT_EQ(Word(dec, 6 * k), 1439);
    EXPECT_EQ(Word(dec, 6 * k + 2), 0xFFFF);
    EXPECT_EQ(Word(dec, 6 * k + 4), 0xFFFF);
  }
  EXPECT_EQ(Word(dec, 6 * (fillers + 1)), 30 * 1440);
  EXPECT_EQ(Word(dec, 6 * 2976), 31 * 1440 + 23 * 60 + 45);
  EXPECT_FALSE(std::filesystem::exists(Dir / "JAN2027.DAT.tmp"));
}

TEST_F(MonthDumpTest, AnUnwritableDirectoryIsReported) {
  Regulator r(RegulatorSettings{}, *ParseCivil("2027-01-01 01:00"));
  std::string error;
  EXPECT_FALSE(DumpMonths(r, (Dir / "missing").string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(MonthFileStemTest, NamesMonthsAsTheStationDoes) {
  EXPECT_EQ(MonthFileStem(MonthNumberOf(2027, 1)), "JAN2027");
  EXPECT_EQ(MonthFileStem(MonthNumberOf(2026, 12)), "DEC2026");
  EXPECT_EQ(MonthFileStem(MonthNumberOf(999, 9)), "SEP0999");
}

}  // namespace
}  // namespace sim
