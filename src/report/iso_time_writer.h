#pragma once
// The ISO 8601 texts of a run of instants, as IsoTime gives them, for writers
// of many rows: the zone is consulted twice per day instead of once per row.

#include <ctime>
#include <string>

// The longest text IsoTime gives: "2027-03-01T00:15:00+01:00" and room to spare.
inline constexpr int kIsoTimeRoom = 40;

class TIsoTimeWriter {
 public:
  explicit TIsoTimeWriter(bool utc);

  // Writes the text of instant at out (kIsoTimeRoom bytes free) and returns
  // the end of what it wrote; nothing is ended by a NUL.
  char* Write(time_t instant, char* out);

 private:
  void LearnDayOf(time_t instant);

  bool utc_;
  // The UTC day last asked about, [dayStart_, dayStart_ + 86400).
  time_t dayStart_ = 0;
  bool dayKnown_ = false;
  // Whether in that day the zone's broken-down time is the instant moved by
  // one offset; not so around a change of offset or in a zone with leap seconds.
  bool steady_ = false;
  long offset_ = 0;
};

// "2027-03-01T00:15:00+01:00" in local time, or "2027-02-28T23:15:00Z" in UTC.
std::string IsoTime(time_t instant, bool utc);

// The broken-down time of instant in the zone (or in UTC), as IsoTime prints it.
std::tm BrokenDownTime(time_t instant, bool utc);

// Writes tm, and the offset unless utc, as IsoTime prints them; returns the end.
char* WriteIsoTime(const std::tm& tm, bool utc, char* out);
