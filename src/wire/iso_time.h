#pragma once
// The times the feed writes: ISO 8601 with the station's UTC offset
// ("2027-03-01T00:15:00+01:00") or in UTC ("...Z"), read back into an
// instant and the wall time the station's clock showed.

#include <cstdint>
#include <optional>
#include <string>

struct TIsoTime {
  int64_t Epoch = 0;
  int OffsetMinutes = 0;
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

std::optional<TIsoTime> ParseIsoTime(const std::string& text);

// The first day of the month, as "2027-03-01", that holds the wall time
// seconds before time on its own clock (the month a quarter hour that ends
// at time belongs to, with seconds 900).
std::string WallMonthBefore(const TIsoTime& time, int seconds);
