/*
 * Checks the month file format by itself: bytes go through ParseMonthFile, which fills an array of
 * records and returns how many it took together with a list of problems. ReadMonthFile does the
 * same from a path and puts an errno value in Error when the file cannot be used. Damaged content
 * is no Error: the usable records are still delivered and the damage is listed in Problems, which
 * ProblemText puts into words. The remaining tests cover file names, month lengths and the
 * constants in the format document.
 */
#include "store/month_file_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "temp_dir.h"

namespace {

// April has 30 days, so a stamp on day 31 fits the minute word yet lies outside the month.
constexpr MonthIndex kApr2024 = 2024 * 12 + 3;

std::vector<uint8_t> Header(MonthIndex month) {
  return Words({month, 0, 0});
}

// Takes its first argument by value, so calls can be nested and the caller's bytes stay as they
// were.
std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// All n records share one minute; the parser reports no problem for repeated stamps.
std::vector<uint8_t> Records(std::size_t n, uint16_t minute = 1440 + 15) {
  std::vector<uint8_t> bytes;
  for (std::size_t k = 0; k < n; ++k) bytes = Append(bytes, Words({minute, 1, 2}));
  return bytes;
}

// The array reference fixes the size at kMonthRecs, so a shorter buffer does not compile.
TMonthFileImage Parse(const std::vector<uint8_t>& bytes, TQuarterRec (&recs)[kMonthRecs]) {
  return ParseMonthFile(kApr2024, bytes.data(), bytes.size(), recs);
}

// Keeps the order of the problems, which the comparisons therefore check too.
std::vector<TFileProblemKind> Kinds(const TMonthFileImage& image) {
  std::vector<TFileProblemKind> kinds;
  for (const TFileProblem& p : image.Problems) kinds.push_back(p.Kind);
  return kinds;
}

using K = TFileProblemKind;

TEST(MonthFileParser, TakesWholeRecordsAndNamesWhatIsWrong) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Counts the header as a record, unlike Count in TMonthData: a header and two quarters give 3.
    uint16_t records;
    std::vector<K> problems;
  };
  // Excess size is reported as OverCapacity alone, even when the extra is a single stray byte that
  // would otherwise be a PartialRecord. Three records on day 31 give one problem, not three. The
  // filler's minute 1439 falls on day 0 and is not held against the calendar. When size and header
  // are both wrong, the size comes first.
  const std::vector<Case> cases = {
      {"header only", Header(kApr2024), 1, {}},
      {"two records", Append(Header(kApr2024), Records(2)), 3, {}},
      {"empty", {}, 0, {K::NoHeader}},
      {"less than a header", {1, 2, 3}, 0, {K::NoHeader}},
      {"two stray bytes",
       Append(Append(Header(kApr2024), Records(2)), {7, 7}),
       3,
       {K::PartialRecord}},
      {"full", Append(Header(kApr2024), Records(kMaxQuarterRecs)), kMonthRecs, {}},
      {"one byte too many",
       Append(Append(Header(kApr2024), Records(kMaxQuarterRecs)), {9}),
       kMonthRecs,
       {K::OverCapacity}},
      {"a record more than fits",
       Append(Header(kApr2024), Records(kMonthRecs)),
       kMonthRecs,
       {K::OverCapacity}},
      {"March's header", Append(Header(kApr2024 - 1), Records(1)), 2, {K::ForeignHeader}},
      {"day 31 of April",
       Append(Header(kApr2024), Records(3, 31 * 1440 + 15)),
       4,
       {K::DayOutOfMonth}},
      {"a filler is no day", Append(Header(kApr2024), Words({1439, 0xFFFF, 0xFFFF})), 2, {}},
      {"another month's and a stray byte",
       Append(Header(kApr2024 + 1), {0}),
       1,
       {K::PartialRecord, K::ForeignHeader}},
  };
  for (const Case& c : cases) {
    TQuarterRec recs[kMonthRecs] = {};
    const TMonthFileImage image = Parse(c.bytes, recs);
    EXPECT_EQ(image.Error, 0) << c.what;
    EXPECT_EQ(image.Records, c.records) << c.what;
    EXPECT_EQ(Kinds(image), c.problems) << c.what;
  }
}

TEST(MonthFileParser, TheImageIsTheFileAsItStands) {
  // Little-endian words, the header's kinds and month kept whatever they are.
  const std::vector<uint8_t> bytes = {0x34, 0x12, 0xFF, 0xFF, 0x05, 0x00,
                                      0xAF, 0x05, 0x78, 0x00, 0xFF, 0xFF};
  // The low byte comes first: 0x34, 0x12 is 0x1234, and 0xAF, 0x05 is 0x05AF, or 1455, which is
  // day 1 at 00:15.
  TQuarterRec recs[kMonthRecs] = {};
  const TMonthFileImage image = Parse(bytes, recs);
  ASSERT_EQ(image.Records, 2);
  EXPECT_EQ(recs[0].Minute, 0x1234);
  EXPECT_EQ(recs[0].Value1, kReactiveKind);
  EXPECT_EQ(recs[0].Value2, 5);
  EXPECT_EQ(recs[1].Minute, 1440 + 15);
  EXPECT_EQ(recs[1].Value1, 120);
  EXPECT_EQ(recs[1].Value2, kNoValue);
  // The foreign month is the only complaint; the kind word 5 is kept and raises none.
  ASSERT_EQ(image.Problems.size(), 1u);
  EXPECT_EQ(image.Problems[0].Value, 0x1234u);
}

TEST(MonthFileParser, ADayOutOfTheMonthNamesTheFirstRecordAndHowMany) {
  const std::vector<uint8_t> bytes =
      Append(Append(Header(kApr2024), Records(2)), Records(3, 31 * 1440));
  TQuarterRec recs[kMonthRecs] = {};
  const TMonthFileImage image = Parse(bytes, recs);
  ASSERT_EQ(image.Problems.size(), 1u);
  // Record is an index with the header at 0: the good records are 1 and 2, so the first bad one is
  // 3. Records is how many are bad, here 3, 4 and 5.
  EXPECT_EQ(image.Problems[0].Record, 3);
  EXPECT_EQ(image.Problems[0].Records, 3);
  EXPECT_EQ(image.Problems[0].Value, 31u);
  EXPECT_EQ(ProblemText(image.Problems[0], kApr2024),
            "record 3 is stamped on day 31, which the month does not have (3 records are)");
}

TEST(MonthFileParser, ProblemsInWords) {
  // What the number means depends on the kind: a month for ForeignHeader, the size in bytes for
  // the size problems. 20 bytes are three whole records with 2 left over.
  struct Case {
    TFileProblem problem;
    const char* text;
  } cases[] = {
      {{K::ForeignHeader, kApr2024 - 1}, "its header is for MAR2024, not APR2024"},
      {{K::PartialRecord, 20},
       "wrong size: 20 bytes are not a header and whole 6-byte records (2 bytes left over)"},
      {{K::NoHeader, 0}, "wrong size: 0 bytes are not even the header of 6 bytes"},
      {{K::OverCapacity, 18433}, "wrong size: more than 18432 bytes, a header and 3071 records"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProblemText(c.problem, kApr2024), c.text);
}

TEST(MonthFileParser, ReadsOnlyARegularFile) {
  TempDir dir;
  TQuarterRec recs[kMonthRecs] = {};
  WriteBytes("APR2024.DAT", Append(Header(kApr2024), Records(1)));
  EXPECT_EQ(ReadMonthFile("APR2024.DAT", O_RDONLY, kApr2024, recs).Records, 2);
  EXPECT_EQ(ReadMonthFile("MAY2024.DAT", O_RDONLY, kApr2024 + 1, recs).Error, ENOENT);
  std::filesystem::create_directory("JUN2024.DAT");
  // On Linux, opening a directory with O_RDONLY succeeds and only reading it fails, with EISDIR.
  // EINVAL therefore has to come from a check of the file type.
  EXPECT_EQ(ReadMonthFile("JUN2024.DAT", O_RDONLY, kApr2024 + 2, recs).Error, EINVAL);
  // Longer than a month: still read at once, and said so.
  WriteBytes("JUL2024.DAT", Append(Header(kApr2024 + 3), Records(kMonthRecs + 10)));
  // The file holds the header and 3082 records, 18498 bytes, of which the first 18432 are taken.
  const TMonthFileImage longer = ReadMonthFile("JUL2024.DAT", O_RDONLY, kApr2024 + 3, recs);
  EXPECT_EQ(longer.Records, kMonthRecs);
  EXPECT_EQ(Kinds(longer), std::vector<K>{K::OverCapacity});
}

// DEC5460 is month 65531. JAN5461 would be 65532 and still fit 16 bits, but its December would be
// 65543, so the whole year is refused. JAN0000 would be month 0 and is refused as well, while
// FEB0000, month 1, is accepted. Letter case and leading directories do not matter.
TEST(MonthFileNameParser, ParsesTheNamesTheStationWritesAndRefusesTheRest) {
  struct Case {
    const char* path;
    TMonthName result;
    MonthIndex month;
    int year;
  } cases[] = {
      {"MAR2027.DAT", TMonthName::Month, 2027 * 12 + 2, 2027},
      {"/data/station/mar2027.dat", TMonthName::Month, 2027 * 12 + 2, 2027},
      {"FEB0000.DAT", TMonthName::Month, 1, 0},
      {"DEC5460.DAT", TMonthName::Month, 65531, 5460},
      {"JAN5461.DAT", TMonthName::YearTooLate, 0, 5461},
      {"JAN9999.DAT", TMonthName::YearTooLate, 0, 9999},
      {"JAN0000.DAT", TMonthName::NotAMonth, 0, 0},
      {"MAR2027.TXT", TMonthName::NotAMonth, 0, 0},
      {"AMA2027.DAT", TMonthName::NotAMonth, 0, 0},
      {"MAR20x7.DAT", TMonthName::NotAMonth, 0, 0},
      {"MAR02027.DAT", TMonthName::NotAMonth, 0, 0},
  };
  for (const Case& c : cases) {
    MonthIndex month = 0;
    int year = 0;
    EXPECT_EQ(ParseMonthFileName(c.path, month, year), c.result) << c.path;
    // month is compared only after success and year only after YearTooLate; what the outputs hold
    // otherwise is not laid down here.
    if (c.result == TMonthName::Month) {
      EXPECT_EQ(month, c.month) << c.path;
    }
    if (c.result == TMonthName::YearTooLate) {
      EXPECT_EQ(year, c.year) << c.path;
    }
  }
}

// 2100 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
TEST(MonthFileNameParser, DaysOfTheCalendarMonth) {
  EXPECT_EQ(DaysInMonth(2024 * 12 + 1), 29);
  EXPECT_EQ(DaysInMonth(2100 * 12 + 1), 28);
  EXPECT_EQ(DaysInMonth(2000 * 12 + 1), 29);
  EXPECT_EQ(DaysInMonth(kApr2024), 30);
  EXPECT_EQ(DaysInMonth(2024 * 12 + 11), 31);
}

// The format document's table of constants is the code's: each row names a
// constant and its value, and each must be what the code holds.
TEST(MonthFileFormatDoc, TheConstantsAreTheCodes) {
  // Built from __FILE__, so the source tree must still be in place when the test runs.
  const std::filesystem::path doc =
      std::filesystem::path(__FILE__).parent_path() / "../../docs/month-file-format.md";
  std::ifstream in(doc);
  ASSERT_TRUE(in) << doc;
  const std::map<std::string, long> code = {
      {"kRecordBytes", kRecordBytes},
      {"kMonthRecs", kMonthRecs},
      {"kMaxQuarterRecs", kMaxQuarterRecs},
      {"kLargestFileBytes", kLargestFileBytes},
      {"kMinutesPerDay", kMinutesPerDay},
      {"kReactiveKind", kReactiveKind},
      {"kActiveKind", kActiveKind},
      {"kNoValue", kNoValue},
      {"kNoMonth", kNoMonth},
      {"kNoMonthAlt", kNoMonthAlt},
      {"kLastYear", kLastYear},
      {"kFillerRec.Minute", kFillerRec.Minute},
  };
  // Takes only two-column rows with the name in backquotes and a decimal or upper-case hexadecimal
  // value. Any other line is skipped, so a mistyped row shows up below as a missing constant.
  const std::regex row(R"(^\| `([A-Za-z.]+)` \| (0x[0-9A-F]+|[0-9]+) \|$)");
  std::map<std::string, long> documented;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Base 0 lets stol tell 0x values from decimal ones; a decimal value written with a leading
    // zero would be read as octal.
    if (std::regex_match(line, m, row)) documented[m[1]] = std::stol(m[2], nullptr, 0);
  }
  // Comparing whole maps works both ways: a constant missing from the document fails, and so does
  // a row not listed in the map above.
  EXPECT_EQ(documented, code);
  // The last year is the last whose December has a month number.
  EXPECT_LE(kLastYear * 12 + 11, 0xFFFF - 1);
  // 5460 * 12 + 11 is 65531 and within 65534, while the next year's December, 65543, is not.
  EXPECT_GT((kLastYear + 1) * 12 + 11, 0xFFFF - 1);
}

}  // namespace
