#pragma once
// The month file's format in one place: its names, its limits and the one
// reader that turns a file's bytes into a month's image and says what is
// wrong with them. Every program that reads month files reads them here; what
// to do about a problem is each program's own policy. The format is written
// down in docs/month-file-format.md; keep the two alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/month_types.h"

// Records per file including the header; 3071 quarter hours fit a 31-day month.
inline constexpr uint16_t kMonthRecs = 3072;
inline constexpr uint16_t kMaxQuarterRecs = kMonthRecs - 1;
inline constexpr std::size_t kRecordBytes = sizeof(TQuarterRec);
inline constexpr std::size_t kLargestFileBytes = kRecordBytes * kMonthRecs;

// A channel's header kind that marks reactive power; the station writes 0 for active.
inline constexpr uint16_t kReactiveKind = 0xFFFF;
inline constexpr uint16_t kActiveKind = 0;

inline constexpr uint16_t kMinutesPerDay = 1440;

// The last year whose twelve months all have a MonthIndex: December 5460 is 65531.
inline constexpr int kLastYear = 5460;

// Unit names indexed by whether the channel is reactive.
inline constexpr const char* UnitNames[2] = {"kW  ", "kVAr"};

// Three letters per month from January.
inline constexpr const char* MonthCodes = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The file name of a month without its extension, e.g. JAN2024.
std::string MonthFileName(MonthIndex month);

// What a file name says about its month.
enum class TMonthName : uint8_t {
  Month,        // a month file's name; month holds its MonthIndex
  NotAMonth,    // any other name (JAN0000.DAT among them: month 0 is no month)
  YearTooLate,  // a month file's name whose year is past kLastYear; year holds it
};

// Takes the last component of path ("MAR2027.DAT", letters of either case).
TMonthName ParseMonthFileName(const std::string& path, MonthIndex& month, int& year);

enum class TFileProblemKind : uint8_t {
  NoHeader,       // shorter than one record: not even the header is there
  OverCapacity,   // longer than kMonthRecs records
  PartialRecord,  // bytes after the last whole record
  ForeignHeader,  // the header names another month than the file's name
  DayOutOfMonth,  // a record stamped on a day the month does not have
};

struct TFileProblem {
  TFileProblemKind Kind = TFileProblemKind::NoHeader;
  // NoHeader, PartialRecord: the file's size in bytes; OverCapacity: the
  // bytes that were read, one more than the image holds; ForeignHeader: the
  // header's MonthIndex; DayOutOfMonth: the day of the first such record.
  uint32_t Value = 0;
  // DayOutOfMonth: the index of the first such record, and how many there are.
  uint16_t Record = 0;
  uint16_t Records = 0;
};

struct TMonthFileImage {
  // 0, or the errno of opening or reading the file (ENOENT: there is none).
  int Error = 0;
  // Whole records taken including the header (0 to kMonthRecs); 0 leaves
  // the image without a header.
  uint16_t Records = 0;
  std::vector<TFileProblem> Problems;

  bool Has(TFileProblemKind kind) const;
};

// The reader of the bytes: length bytes of the file of month, of which the
// first kLargestFileBytes at most are copied to recs as whole records.
// length may be one more than kLargestFileBytes, which marks a file too long.
TMonthFileImage ParseMonthFile(MonthIndex month, const uint8_t* bytes, std::size_t length,
                               TQuarterRec (&recs)[kMonthRecs]);

// Reads the file at path (flags as open takes them: O_RDONLY, or O_RDWR for a
// file that is to be written back) and parses it. Only a regular file is
// read, and reading one never waits for a writer.
TMonthFileImage ReadMonthFile(const std::string& path, int flags, MonthIndex month,
                              TQuarterRec (&recs)[kMonthRecs]);

// The problem in words for a reader's message (English, no line break).
std::string ProblemText(const TFileProblem& problem, MonthIndex month);

// The calendar's days in month (28 to 31).
int DaysInMonth(MonthIndex month);
