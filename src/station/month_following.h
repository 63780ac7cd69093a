#pragma once
// The following of the months the regulator reports: the previous month is
// held while it still lacks records (padded with filler up to the first one
// the regulator still has), the current month while the regulator reports
// it, and the records of an answer go to whichever of them is active.

#include <cstdint>
#include <span>

#include "protocol/device_values.h"
#include "protocol/request.h"
#include "store/month_cache.h"

// What became of the records of an answer.
struct TRecordsStored {
  uint16_t MonthIndex = 0;
  // The month they went to; nullptr when it is not open.
  TMonthData* Month = nullptr;
  uint16_t First = 0;
  uint16_t Count = 0;
  // Some were left out: the month has no room for them.
  bool Full = false;
};

class TMonthFollowing {
 public:
  explicit TMonthFollowing(TMonthCache& cache);
  TMonthFollowing(const TMonthFollowing&) = delete;
  TMonthFollowing& operator=(const TMonthFollowing&) = delete;

  // Steps 3 to 7 of a live answer, with the configuration's channel kinds
  // for the current month; returns the records to ask for.
  TRecordsWanted Follow(const TDeviceLive& live, uint8_t channelFlags);
  // Appends the records of an answer to the active month and saves it at
  // once: a crash from here on loses none of them.
  TRecordsStored Store(std::span<const TQuarterRec> records);

  // The month whose records are being collected: 0 or 0xFFFF when none.
  uint16_t ActiveMonth() const { return PreviousMonthHeld ? PreviousMonth : CurrentMonth; }

  uint16_t CurrentMonth = 0xFFFF;
  uint16_t PreviousMonth = 0xFFFF;
  uint16_t PreviousMonthCount = 0;
  bool PreviousMonthHeld = false;

 private:
  TRecordsWanted FollowPreviousMonth(const TDeviceLive& live);
  TRecordsWanted FollowCurrentMonth(const TDeviceLive& live, uint8_t channelFlags);

  TMonthCache& cache_;
};
