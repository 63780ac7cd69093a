#include "station/month_following.h"

#include <algorithm>

#include "protocol/request.h"

namespace {

bool IsMonth(uint16_t m) {
  return m != kNoMonth && m != kNoMonthAlt;
}

uint8_t RequestCount(uint16_t need) {
  return static_cast<uint8_t>(std::min<uint16_t>(need, kMaxRecordsPerRequest));
}

}  // namespace

TMonthFollowing::TMonthFollowing(TMonthCache& cache) : cache_(cache) {}

TRecordsWanted TMonthFollowing::Follow(const TDeviceLive& live, uint8_t channelFlags) {
  const TRecordsWanted previous = FollowPreviousMonth(live);
  const TRecordsWanted current = FollowCurrentMonth(live, channelFlags);
  // The current month is completed only once the previous one needs nothing more.
  return PreviousMonthHeld ? previous : current;
}

// Steps 3 to 5: the previous month is held, padded with filler up to the
// first record the regulator still has, and asked for what it lacks.
TRecordsWanted TMonthFollowing::FollowPreviousMonth(const TDeviceLive& live) {
  if (live.PreviousMonthIndex != PreviousMonth) {
    if (PreviousMonthHeld) {
      cache_.ReleaseMonth(PreviousMonth);
      PreviousMonthHeld = false;
    }
    PreviousMonth = live.PreviousMonthIndex;
    if (IsMonth(PreviousMonth)) {
      cache_.AcquireMonth(PreviousMonth);
      PreviousMonthHeld = true;
    }
  }

  if (PreviousMonthHeld) {
    if (TMonthData* month = cache_.FindMonth(PreviousMonth)) {
      while (month->Count < live.PreviousMonthFirst && month->Append(kFillerRec)) {
      }
      PreviousMonthCount = month->Count;
    } else {
      PreviousMonthCount = 0xFFFF;
    }
  }

  // Records claimed for "no month" cannot be fetched: there is no month to ask
  // for and no file to keep them in.
  const uint16_t need = static_cast<uint16_t>(live.PreviousMonthRecords + live.PreviousMonthFirst);
  if (IsMonth(PreviousMonth) && PreviousMonthCount < need && PreviousMonthCount < kMaxQuarterRecs) {
    if (!PreviousMonthHeld) {
      cache_.AcquireMonth(PreviousMonth);
      PreviousMonthHeld = true;
    }
    return {PreviousMonth, PreviousMonthCount,
            RequestCount(static_cast<uint16_t>(need - PreviousMonthCount))};
  }
  if (PreviousMonthHeld) {
    cache_.ReleaseMonth(PreviousMonth);
    PreviousMonthHeld = false;
  }
  return {};
}

// Steps 6 and 7: the current month stays held while the regulator reports it,
// and is completed once the previous month needs nothing more.
TRecordsWanted TMonthFollowing::FollowCurrentMonth(const TDeviceLive& live, uint8_t channelFlags) {
  if (live.CurrentMonthIndex != CurrentMonth) {
    cache_.ReleaseMonth(CurrentMonth);
    CurrentMonth = live.CurrentMonthIndex;
    if (IsMonth(CurrentMonth)) cache_.AcquireMonth(CurrentMonth);
  }
  if (PreviousMonthHeld) return {};
  TMonthData* month = cache_.FindMonth(CurrentMonth);
  if (month == nullptr) return {};
  month->SetReactive(channelFlags & 0x03);
  if (month->Count >= live.CurrentMonthRecords || month->Count >= kMaxQuarterRecs) return {};
  return {CurrentMonth, month->Count,
          RequestCount(static_cast<uint16_t>(live.CurrentMonthRecords - month->Count))};
}

TRecordsStored TMonthFollowing::Store(std::span<const TQuarterRec> records) {
  TRecordsStored stored;
  stored.MonthIndex = ActiveMonth();
  TMonthData* data = cache_.FindMonth(stored.MonthIndex);
  if (data == nullptr) return stored;
  while (stored.Count < records.size() && data->Append(records[stored.Count])) ++stored.Count;
  if (stored.Count > 0) {
    cache_.SaveMonth(*data);
    stored.Month = data;
    stored.First = static_cast<uint16_t>(data->Count - stored.Count + 1);
  }
  stored.Full = stored.Count < records.size();
  return stored;
}
