#pragma once
// A collector's request that the station send again the records that end
// from one quarter hour to another: {"from": END, "to": END}, the ends as a
// record's "end" is written. It comes from outside, so it is read strictly
// and bounded before the station reads a month file for it.

#include <ctime>
#include <optional>
#include <string>

struct TResendRequest {
  time_t From = 0;
  time_t To = 0;
};

// The longest span one request may ask for: a month and a day, as the
// collector asks for one month file's worth at a time.
inline constexpr time_t kLongestResendSpan = 32 * 24 * 3600;

// The request, or nothing with why. now bounds it: no end more than a day
// ahead of it, none before 2000, from not after to, both on a quarter hour.
std::optional<TResendRequest> ReadResendRequest(const std::string& payload, time_t now,
                                                std::string& why);

// {"from": ..., "to": ...} in local time, as the station answers what it lacks.
std::string ResendRangeJson(time_t from, time_t to);
