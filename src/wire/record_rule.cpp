/*
 * Decides whether an instant, a quarter hour's end or a whole record is acceptable, giving a kind
 * to count it by and a reason to print. RefuseRecord builds on RefuseEnd and puts the record's
 * station and end before its reason.
 */
#include "wire/record_rule.h"

#include "report/iso_time_writer.h"
#include "store/quarter_clock.h"

namespace {

// 2000-01-01T00:00:00Z: no regulator of this kind recorded before.
constexpr int64_t kEarliestEnd = 946684800;
// How far a station's clock may run ahead of the collector's.
constexpr int64_t kLongestLead = 86400;

// As the collector's journal writes times: in the local zone.
std::string TimeText(int64_t epoch) {
  return IsoTime(static_cast<time_t>(epoch), false);
}

// A missing reading is acceptable; a present one must lie in 0 to kLargestReading.
bool Reading(const std::optional<int32_t>& value) {
  return !value || (*value >= 0 && *value <= kLargestReading);
}

}  // namespace

std::optional<TRecordRefusal> RefuseInstant(int64_t at, int64_t received) {
  if (at < kEarliestEnd) return TRecordRefusal{TBadInputKind::OutsideWindow, "is before 2000"};
  // Exactly 86400 seconds ahead still passes; one second more does not.
  if (at > received + kLongestLead) {
    return TRecordRefusal{TBadInputKind::OutsideWindow,
                          "is more than a day after it came (" + TimeText(received) + ")"};
  }
  return std::nullopt;
}

std::optional<TRecordRefusal> RefuseEnd(int64_t end, int64_t received) {
  // Tested before the window, so an end that fails both is reported as NotQuarterEnd.
  if (end % kQuarterSeconds != 0) {
    return TRecordRefusal{TBadInputKind::NotQuarterEnd, "ends no quarter hour"};
  }
  if (end < kEarliestEnd) return TRecordRefusal{TBadInputKind::OutsideWindow, "ends before 2000"};
  if (end > received + kLongestLead) {
    return TRecordRefusal{TBadInputKind::OutsideWindow,
                          "ends more than a day after it came (" + TimeText(received) + ")"};
  }
  return std::nullopt;
}

std::optional<TRecordRefusal> RefuseRecord(const TCollectedRecord& record, int64_t received) {
  const std::string which = "the record of " + record.Station + " ending " + TimeText(record.End);
  // The reasons of RefuseEnd start with a verb so that they read on after this prefix: "the record
  // of hall1 ending ... ends before 2000".
  if (const std::optional<TRecordRefusal> end = RefuseEnd(record.End, received))
    return TRecordRefusal{end->Kind, which + " " + end->Reason};
  if (!Reading(record.Channel1) || !Reading(record.Channel2)) {
    return TRecordRefusal{TBadInputKind::OutOfRange, which + " has a reading out of range"};
  }
  return std::nullopt;
}
