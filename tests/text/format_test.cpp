/*
 * Pins the exact strings that the formatting helpers give, along with their limits: padding that
 * never cuts digits, and results that stop at 255 characters. Many cases are table rows run
 * through one loop, often with the input streamed into the failure message to tell which row
 * failed. The file check at the end has a fixture of its own, as it needs real files and
 * permissions.
 */
#include "text/format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct NumCase {
  uint16_t value;
  uint8_t width;
  const char* num;
  const char* zero;
};

// The width is a minimum: 42 in width 5 gains three fill characters, while 123 in width 2 keeps
// all its digits.
TEST(FormatTest, NumStrAndZeroPadFillToWidthAndNeverCut) {
  const NumCase cases[] = {
      {42, 5, "   42", "00042"},    {7, 0, "7", "7"},       {12345, 5, "12345", "12345"},
      {7, 2, " 7", "07"},           {123, 2, "123", "123"}, {0, 4, "   0", "0000"},
      {65535, 3, "65535", "65535"}, {0, 0, "0", "0"},
  };
  for (const auto& c : cases) {
    // A uint8_t would be streamed as a character, so the cast makes the width print as a number.
    EXPECT_EQ(NumStr(c.value, c.width), c.num) << c.value << "/" << int(c.width);
    EXPECT_EQ(ZeroPad(c.value, c.width), c.zero) << c.value << "/" << int(c.width);
  }
}

TEST(FormatTest, CharStrSpacesAndIfStr) {
  EXPECT_EQ(CharStr('?', 5), "?????");
  EXPECT_EQ(CharStr('x', 0), "");
  EXPECT_EQ(CharStr('-', 255).size(), 255u);
  EXPECT_EQ(Spaces(11), std::string(11, ' '));
  // The text for false comes first, the one for true second.
  EXPECT_EQ(IfStr("no", "yes", true), "yes");
  EXPECT_EQ(IfStr("no", "yes", false), "no");
}

// 0xFFFF stands apart and gives question marks, while its neighbour 0xFFFE prints as an ordinary
// number.
TEST(FormatTest, ReadingTextIsAlwaysFiveCharacters) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0xFFFF, "?????"}, {0, "    0"}, {0xFFFE, "65534"}, {120, "  120"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(ReadingText(value), text) << value;
}

// The month counts as year * 12 plus a month index from 0. The day is minute / 1440 with no 1
// added: 15 * 1440 + 13 * 60 + 45 = 22425 gives day 15 at 13:45, and 1439 gives day 00 at 23:59.
TEST(FormatTest, StampTextSplitsMonthAndMinute) {
  const uint16_t june2024 = 2024 * 12 + 5;
  struct Case {
    uint16_t month;
    uint16_t minute;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "00.01.0000 00:00"},
      {june2024, 15 * 1440 + 13 * 60 + 45, "15.06.2024 13:45"},
      {june2024, 1439, "00.06.2024 23:59"},
      {2023 * 12 + 11, 31 * 1440 + 23 * 60 + 45, "31.12.2023 23:45"},
  };
  for (const auto& c : cases) {
    // The shift binds tighter than the or, so the month moves to the high 16 bits before the
    // minute is merged in. The largest minute here, 31 * 1440 + 1425 = 46065, still fits in the
    // low 16.
    std::string text = StampText(uint32_t(c.month) << 16 | c.minute);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 16u);
  }
}

// The remainder by 12 picks the name and the quotient is the year, padded to four digits: 1999 *
// 12 + 11 = 23999 gives December 1999.
TEST(FormatTest, MonthTitleNamesMonthAndYear) {
  EXPECT_EQ(MonthTitle(2024 * 12), "Januar 2024");
  EXPECT_EQ(MonthTitle(2024 * 12 + 5), "Jun 2024");
  EXPECT_EQ(MonthTitle(1999 * 12 + 11), "December 1999");
  EXPECT_EQ(MonthTitle(2024 * 12 + 8), "September 2024");
  EXPECT_EQ(MonthTitle(2024 * 12 + 8).size(), 14u);
  EXPECT_EQ(MonthTitle(0), "Januar 0000");
}

// An empty search text matches nothing, so "abc" stays as it is. An empty replacement removes the
// match but leaves the blanks on both sides of it.
TEST(FormatTest, ReplaceFirstReplacesOnlyTheFirstOccurrence) {
  struct Case {
    const char* s;
    const char* find;
    const char* repl;
    const char* result;
  };
  const Case cases[] = {
      {"a %s b %s", "%s", "X", "a X b %s"},        {"disk %d full", "%d", "", "disk  full"},
      {"nothing here", "%s", "X", "nothing here"}, {"abc", "", "X", "abc"},
      {"%s", "%s", "long text", "long text"},
  };
  for (const auto& c : cases) {
    std::string s = c.s;
    ReplaceFirst(s, c.find, c.repl);
    EXPECT_EQ(s, c.result) << c.s;
  }
}

// The full result would have 270 characters; the cut at 255 leaves five of the twenty b's.
TEST(FormatTest, ReplaceFirstCutsTheResultTo255Characters) {
  std::string s = std::string(250, 'a') + "%s";
  ReplaceFirst(s, "%s", std::string(20, 'b'));
  EXPECT_EQ(s, std::string(250, 'a') + std::string(5, 'b'));
}

// Builds a text table: entries of a little-endian id and a zero-terminated
// text, closed by the id 0.
std::vector<uint8_t> Table(const std::vector<std::pair<uint16_t, std::string>>& entries) {
  std::vector<uint8_t> bytes;
  for (const auto& [id, text] : entries) {
    bytes.push_back(uint8_t(id & 0xFF));
    bytes.push_back(uint8_t(id >> 8));
    bytes.insert(bytes.end(), text.begin(), text.end());
    // An empty text is just this zero byte, so the next id follows directly.
    bytes.push_back(0);
  }
  // The closing id takes two zero bytes like any other id, so an entry with id 0 would end the
  // table early.
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(FormatTest, LookupTextFindsSharedAndMissingTexts) {
  // Two empty entries in a row make the match for 0x0102 carry over more than one entry before it
  // meets a text.
  auto table = Table({{19, "Disk chraneny proti zapisu"},
                      {0x0102, ""},
                      {0x0203, ""},
                      {21, "Disk nie je pripraveny"},
                      {30, ""}});
  struct Case {
    uint16_t id;
    const char* text;
  };
  const Case cases[] = {
      {19, "Disk chraneny proti zapisu"},
      {21, "Disk nie je pripraveny"},
      {0x0102, "Disk nie je pripraveny"},  // empty text: the match carries over
      {0x0203, "Disk nie je pripraveny"},
      {30, ""},  // matched, but nothing follows
      {99, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    // Leftover text shows that a lookup without a result clears the string and does not leave it
    // alone.
    std::string s = "stale";
    LookupText(c.id, table.data(), s);
    EXPECT_EQ(s, c.text) << c.id;
  }
}

TEST(FormatTest, LookupTextCutsLongTextsTo255) {
  auto table = Table({{5, std::string(300, 'z')}});
  std::string s;
  LookupText(5, table.data(), s);
  EXPECT_EQ(s, std::string(255, 'z'));
}

TEST(FormatTest, BytesToStrCopiesExactlyCountBytes) {
  const uint8_t bytes[] = {'R', 'E', 'G', 0, 'X'};
  std::string s = "old";
  BytesToStr(bytes, s, 5);
  // The explicit length keeps the zero and the X; without it the expected text would end after
  // "REG".
  EXPECT_EQ(s, std::string("REG\0X", 5));
  // With count 0 a null source is accepted, and the old text is still dropped.
  BytesToStr(nullptr, s, 0);
  EXPECT_EQ(s, "");
}

TEST(FormatTest, PowerOfTwo) {
  EXPECT_NEAR(Power(2, 10), 1024.0, 1e-9);
  EXPECT_NEAR(Power(2, 0.5), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(Power(2, -1), 0.5, 1e-12);
}

class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
    char pattern[] = "/tmp/md_format_XXXXXX";
    dir_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before removing it, or the process would be left with a current
    // directory that no longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_, old_;
};

TEST_F(FileExistsTest, NeedsReadAndWriteAccess) {
  // The temporary stream closes at the end of the statement, so the file is written out before the
  // checks.
  std::ofstream("rw.dat") << "x";
  std::ofstream("ro.dat") << "x";
  ::chmod("ro.dat", 0444);
  std::filesystem::create_directory("sub");
  EXPECT_TRUE(FileExists("rw.dat"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("missing.dat"));
  EXPECT_FALSE(FileExists("sub"));
  // root opens read-only files for writing all the same
  if (::geteuid() != 0) {
    EXPECT_FALSE(FileExists("ro.dat"));
  }
}

}  // namespace
