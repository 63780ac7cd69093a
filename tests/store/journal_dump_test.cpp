#include "store/journal_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "temp_dir.h"

namespace {

constexpr MonthIndex kMar = 2024 * 12 + 2;

std::unique_ptr<TMonthData> March(int records, uint16_t value) {
  auto month = std::make_unique<TMonthData>(kMar, Here());
  for (int i = 0; i < records; ++i) {
    month->Append({static_cast<uint16_t>(1440 + 15 * (i + 1)), value, static_cast<uint16_t>(i)});
  }
  return month;
}

std::vector<uint8_t> Image(const TMonthData& month) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(month.Recs);
  return std::vector<uint8_t>(bytes, bytes + month.ImageBytes());
}

// The lines as journalctl shows them.
std::string Journal(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "Mar 21 05:46:41 host mdstation[4711]: " + line + "\n";
  return text;
}

struct TRestored {
  int Code;
  std::string Out, Err;
};

TRestored Restore(const std::string& text) {
  std::stringstream in(text), out, err;
  const int code = RestoreJournal(in, out, err);
  return {code, out.str(), err.str()};
}

TEST(JournalDumpTest, TheChecksumIsGzips) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
}

TEST(JournalDumpTest, ADumpIsLinesOfAtMost192BytesBetweenABeginAndAnEnd) {
  TempDir dir;
  auto month = March(40, 7);  // 246 bytes: two data lines
  const std::vector<std::string> lines = DumpLines(*month, 4711);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[0].rfind("mdstation: dump 4711 MAR2024.DAT begin: 40 records, 246 bytes, crc32 ", 0),
      0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("mdstation: dump 4711 MAR2024.DAT 0: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].size(), std::string("mdstation: dump 4711 MAR2024.DAT 0: ").size() + 384);
  EXPECT_EQ(lines[2].rfind("mdstation: dump 4711 MAR2024.DAT 192: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "mdstation: dump 4711 MAR2024.DAT end");
}

// Two stations dumped the same month into one journal, their lines mixed
// with each other and with others; a MAR2024.DAT is there already. Both
// come back, and nothing that was there is replaced.
TEST(JournalDumpTest, DumpsComeBackAsFilesBesideWhatIsThere) {
  TempDir dir;
  // Made before the file is there, which a month loads its header from.
  auto first = March(3071, 1);  // a full month
  auto second = March(0, 2);    // its header alone
  WriteBytes("MAR2024.DAT", {1, 2, 3, 4, 5, 6});
  const std::vector<std::string> a = DumpLines(*first, 100);
  const std::vector<std::string> b = DumpLines(*second, 200);
  std::vector<std::string> mixed{"mdstation: link offline: no answer to three requests"};
  for (std::size_t i = 0; i < a.size(); ++i) {
    mixed.push_back(a[i]);
    if (i < b.size()) mixed.push_back(b[i]);
  }
  mixed.push_back("mdstation: stopped, a month not in its own file");
  const TRestored restored = Restore(Journal(mixed));
  EXPECT_EQ(restored.Code, 0) << restored.Err;
  EXPECT_EQ(restored.Err, "");
  EXPECT_EQ(ReadBytes("MAR2024.DAT"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // The shorter dump ends first.
  EXPECT_EQ(ReadBytes("MAR2024.DAT.restored"), Image(*second));
  EXPECT_EQ(ReadBytes("MAR2024.DAT.restored-2"), Image(*first));
  EXPECT_NE(restored.Out.find("wrote MAR2024.DAT.restored (0 records) from the dump of MAR2024.DAT "
                              "by process 200"),
            std::string::npos)
      << restored.Out;
  EXPECT_NE(restored.Out.find("wrote MAR2024.DAT.restored-2 (3071 records)"), std::string::npos)
      << restored.Out;
}

// The lines of a dump whose begin line is replaced by text and whose data
// lines are dropped, as a hand-made one may be.
void BeginOnly(std::vector<std::string>& lines, const std::string& text) {
  const std::string head = "mdstation: dump 300 MAR2024.DAT ";
  lines = {head + text, head + "end"};
}

void Rename(std::vector<std::string>& lines, const std::string& name) {
  for (std::string& line : lines) line.replace(line.find("MAR2024.DAT"), 11, name);
}

// A dump that is not whole, or not of its month, writes nothing and says
// why; one that is whole beside it is written all the same.
TEST(JournalDumpTest, ADamagedOrIncompleteDumpWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> damage;
    const char* reason;
    const char* name = "MAR2024.DAT";
  };
  const Case cases[] = {
      {"a data line lost", [](auto& lines) { lines.erase(lines.begin() + 2); },
       "a line is missing before byte 384"},
      {"the last data line lost", [](auto& lines) { lines.erase(lines.end() - 2); },
       "lines are missing at its end"},
      {"a digit changed",
       [](auto& lines) {
         char& digit = lines[3].back();
         digit = digit == '0' ? '1' : '0';
       },
       "its bytes do not match its crc32"},
      {"no end line", [](auto& lines) { lines.pop_back(); }, "its end line is missing"},
      {"no hex", [](auto& lines) { lines[1] += "zz"; }, "a damaged line at byte 0"},
      {"a size that is no month's",
       [](auto& lines) { lines[0].replace(lines[0].find("100 records"), 3, "99"); },
       "a damaged begin line"},
      // sscanf's %lu reads -1 as the largest count, and one record more is none.
      {"a negative count",
       [](auto& lines) { BeginOnly(lines, "begin: -1 records, 0 bytes, crc32 00000000"); },
       "a damaged begin line"},
      {"a count whose bytes wrap to a record's",
       [](auto& lines) {
         lines = DumpLines(*March(1, 5), 300);
         lines[0].replace(lines[0].find("1 records"), 1, "9223372036854775809");
       },
       "a damaged begin line"},
      {"a count past a month's",
       [](auto& lines) { BeginOnly(lines, "begin: 3072 records, 18438 bytes, crc32 00000000"); },
       "a damaged begin line"},
      {"a name in small letters", [](auto& lines) { Rename(lines, "mar2024.DAT"); },
       "its name is not written as the month's file, MAR2024.DAT", "mar2024.DAT"},
      {"a name of no month", [](auto& lines) { Rename(lines, "MAR9999.DAT"); },
       "its name is no month's", "MAR9999.DAT"},
      {"a header for another month",
       [](auto& lines) {
         auto month = March(100, 5);
         month->Recs[0].Minute = kMar - 1;
         lines = DumpLines(*month, 300);
       },
       "its header is for FEB2024, not MAR2024"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto month = March(100, 5);
    std::vector<std::string> lines = DumpLines(*month, 300);
    c.damage(lines);
    auto whole = March(1, 6);
    for (const std::string& line : DumpLines(*whole, 301)) lines.push_back(line);
    const TRestored restored = Restore(Journal(lines));
    EXPECT_EQ(restored.Code, 1) << c.what;
    EXPECT_NE(restored.Err.find("the dump of " + std::string(c.name) +
                                " by process 300 cannot be restored: " + c.reason),
              std::string::npos)
        << c.what << ": " << restored.Err;
    EXPECT_EQ(DirNames(), std::vector<std::string>{"MAR2024.DAT"}) << c.what;
    EXPECT_EQ(ReadBytes("MAR2024.DAT"), Image(*whole)) << c.what;
  }
}

// A dump names a month file of the current directory and nothing else,
// whatever someone wrote into a journal.
TEST(JournalDumpTest, ADumpNeverWritesOutsideTheCurrentDirectory) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  std::filesystem::current_path("sub");
  auto month = March(1, 5);
  std::string text;
  for (std::string line : DumpLines(*month, 400)) {
    line.replace(line.find("MAR2024.DAT"), 11, "../MAR2024.DAT");
    text += line + "\n";
  }
  for (std::string line : DumpLines(*month, 401)) {
    line.replace(line.find("MAR2024.DAT"), 11, "passwd");
    text += line + "\n";
  }
  const TRestored restored = Restore(text);
  EXPECT_EQ(restored.Code, 1);
  EXPECT_EQ(restored.Err, "mdstation: no dump of a month file in the text\n");
  EXPECT_TRUE(DirNames().empty());
  std::filesystem::current_path("..");
  EXPECT_EQ(DirNames(), std::vector<std::string>{"sub"});
}

}  // namespace
