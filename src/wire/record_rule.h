#pragma once
// The one rule for a quarter-hour record, whether it comes from the feed or
// from a month file: it ends a quarter hour, its readings are a regulator's,
// and it ends between 2000 and a day after it came. A record outside that
// window would make a partition of its own for nothing (a station's clock
// gone wrong, or a publisher that means harm), so it is refused, not stored.

#include <cstdint>
#include <optional>
#include <string>

#include "wire/bad_input_kind.h"
#include "wire/collected_values.h"

struct TRecordRefusal {
  TBadInputKind Kind = TBadInputKind::WrongJson;
  std::string Reason;
};

// Readings are the month file's 16-bit words, 0xFFFF meaning none.
inline constexpr int32_t kLargestReading = 0xFFFE;

// The window alone, for an instant that need end no quarter hour (an
// event's): between 2000 and a day after it came.
std::optional<TRecordRefusal> RefuseInstant(int64_t at, int64_t received);

// The part of the rule that is the end's alone, the reason told of the end
// ("ends before 2000"), for whatever names quarter hours by their ends.
std::optional<TRecordRefusal> RefuseEnd(int64_t end, int64_t received);

// Why record is not taken; nothing when it is. received is when it came to
// the collector (its wall clock; now for an import).
std::optional<TRecordRefusal> RefuseRecord(const TCollectedRecord& record, int64_t received);
