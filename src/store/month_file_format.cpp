/*
 * Converts between month numbers and file names, and turns a month file's bytes into records plus
 * a list of what is wrong with them. ReadMonthFile fetches the bytes and hands them to
 * ParseMonthFile, which checks the length, copies the whole records, then checks the header and
 * the day stamps. Problems are collected rather than ending in an error, so a caller still gets
 * the whole records that exist, and ProblemText words each problem for a message.
 */
#include "store/month_file_format.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/date.h"
#include "text/format.h"

// The records are taken and written as one block in memory order, and the
// file is little-endian.
static_assert(std::endian::native == std::endian::little, "month files are little-endian");

namespace {

// At most one size problem is reported, and the order of the tests decides which: 18433 bytes also
// leave 1 byte over, but count as OverCapacity. A file of 20 bytes is a PartialRecord, since 20 %
// 6 is 2.
void CheckSize(std::size_t length, TMonthFileImage& image) {
  if (length < kRecordBytes) {
    image.Problems.push_back({TFileProblemKind::NoHeader, static_cast<uint32_t>(length)});
  } else if (length > kLargestFileBytes) {
    image.Problems.push_back({TFileProblemKind::OverCapacity, static_cast<uint32_t>(length)});
  } else if (length % kRecordBytes != 0) {
    image.Problems.push_back({TFileProblemKind::PartialRecord, static_cast<uint32_t>(length)});
  }
}

// The loop starts at 1 because the header's Minute holds a MonthIndex, not a stamp. All bad days
// share one problem, which keeps the first record and a count: a stamp of 43200 in February is day
// 30.
void CheckDays(MonthIndex month, const TQuarterRec* recs, uint16_t records,
               TMonthFileImage& image) {
  const int days = DaysInMonth(month);
  TFileProblem problem{TFileProblemKind::DayOutOfMonth};
  for (uint16_t i = 1; i < records; ++i) {
    const int day = recs[i].Minute / kMinutesPerDay;
    // Day 0 is a filler: it stands for no quarter hour at all.
    if (day <= days) continue;
    if (problem.Records++ == 0) {
      problem.Record = i;
      problem.Value = static_cast<uint32_t>(day);
    }
  }
  if (problem.Records > 0) image.Problems.push_back(problem);
}

std::string FileSize(uint32_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

// 24326 gives MAR2027: 24326 % 12 is 2, so the code starts at letter 6, and 24326 / 12 is 2027.
std::string MonthFileName(MonthIndex month) {
  return std::string(MonthCodes + 3 * (month % 12), 3) + ZeroPad(month / 12, 4);
}

TMonthName ParseMonthFileName(const std::string& path, MonthIndex& month, int& year) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Three letters, four digits and four characters of extension; the fixed length keeps the
  // positions used below in range.
  if (name.size() != 11) return TMonthName::NotAMonth;
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(7, 4, ".DAT") != 0) return TMonthName::NotAMonth;
  const char* code = std::strstr(MonthCodes, upper.substr(0, 3).c_str());
  // A match must start on a code boundary: ANF is found at offset 1 and refused, while MAR at
  // offset 6 gives 2.
  if (code == nullptr || (code - MonthCodes) % 3 != 0) return TMonthName::NotAMonth;
  year = 0;
  for (int i = 3; i < 7; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return TMonthName::NotAMonth;
    year = year * 10 + (upper[i] - '0');
  }
  // Tested before the cast, because 5461 * 12 + 4 is 65536 and would wrap to 0. The year is
  // already set for the caller, the month is left alone.
  if (year > kLastYear) return TMonthName::YearTooLate;
  month = static_cast<MonthIndex>(year * 12 + (code - MonthCodes) / 3);
  return month != kNoMonth ? TMonthName::Month : TMonthName::NotAMonth;
}

bool TMonthFileImage::Has(TFileProblemKind kind) const {
  for (const TFileProblem& problem : Problems) {
    if (problem.Kind == kind) return true;
  }
  return false;
}

TMonthFileImage ParseMonthFile(MonthIndex month, const uint8_t* bytes, std::size_t length,
                               TQuarterRec (&recs)[kMonthRecs]) {
  TMonthFileImage image;
  CheckSize(length, image);
  const std::size_t taken = length < kLargestFileBytes ? length : kLargestFileBytes;
  image.Records = static_cast<uint16_t>(taken / kRecordBytes);
  if (image.Records == 0) return image;
  std::memcpy(recs, bytes, image.Records * kRecordBytes);
  // A foreign header is reported but the records stay, and their days are judged by the month
  // asked for, not the header's.
  if (recs[0].Minute != month) {
    image.Problems.push_back({TFileProblemKind::ForeignHeader, recs[0].Minute});
  }
  CheckDays(month, recs, image.Records, image);
  return image;
}

TMonthFileImage ReadMonthFile(const std::string& path, int flags, MonthIndex month,
                              TQuarterRec (&recs)[kMonthRecs]) {
  // One byte more than a month holds tells a file that is too long.
  std::vector<uint8_t> bytes(kLargestFileBytes + 1);
  std::size_t length = 0;
  const int error = platform::ReadFileStart(path, flags, bytes.data(), bytes.size(), length);
  // A failed read leaves recs untouched and Problems empty, so an empty list speaks for the file
  // only when Error is 0.
  if (error != 0) {
    TMonthFileImage image;
    image.Error = error;
    return image;
  }
  return ParseMonthFile(month, bytes.data(), length, recs);
}

std::string ProblemText(const TFileProblem& problem, MonthIndex month) {
  switch (problem.Kind) {
    case TFileProblemKind::NoHeader:
      return "wrong size: " + FileSize(problem.Value) + " are not even the header of " +
             std::to_string(kRecordBytes) + " bytes";
    // Value holds only the bytes that were read, not the file's real size, so the text names the
    // limit instead.
    case TFileProblemKind::OverCapacity:
      return "wrong size: more than " + FileSize(kLargestFileBytes) + ", a header and " +
             std::to_string(kMaxQuarterRecs) + " records";
    case TFileProblemKind::PartialRecord:
      return "wrong size: " + FileSize(problem.Value) + " are not a header and whole " +
             std::to_string(kRecordBytes) + "-byte records (" +
             FileSize(problem.Value % kRecordBytes) + " left over)";
    case TFileProblemKind::ForeignHeader:
      return "its header is for " + MonthFileName(static_cast<MonthIndex>(problem.Value)) +
             ", not " + MonthFileName(month);
    case TFileProblemKind::DayOutOfMonth:
      return "record " + std::to_string(problem.Record) + " is stamped on day " +
             std::to_string(problem.Value) + ", which the month does not have" +
             (problem.Records > 1 ? " (" + std::to_string(problem.Records) + " records are)"
                                  : std::string());
  }
  return "an unknown problem";
}

int DaysInMonth(MonthIndex month) {
  return platform::DaysInMonth(month / 12, month % 12 + 1);
}
