#pragma once
// A run of quarter hours named by their ends, {"from": END, "to": END}, the
// ends as a record's "end" is written: a collector's request that the station
// send them again, and the station's answer of what its month files lack.
// Both come from outside, so they are read strictly and bounded before
// anything is done for them.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "wire/json_value.h"
#include "wire/record_rule.h"

struct TResendRequest {
  int64_t From = 0;
  int64_t To = 0;
};

// The longest span one run may name: a month and a day, as the collector
// asks for one month file's worth at a time.
inline constexpr int64_t kLongestResendSpan = 32 * 24 * 3600;

// The ends in the members first and last of object: each an end the record
// rule takes (received as its time of coming), in order, no further apart
// than kLongestResendSpan. Nothing when they are, else why not.
std::optional<TRecordRefusal> ReadEndSpan(const TJsonValue& object, const char* first,
                                          const char* last, int64_t received, TResendRequest& span);

// The request, or nothing with why: an object of "from" and "to" alone.
std::optional<TResendRequest> ReadResendRequest(const std::string& payload, int64_t now,
                                                std::string& why);

// {"from": ..., "to": ...}, in UTC or in local time.
std::string ResendRangeJson(time_t from, time_t to, bool utc);
