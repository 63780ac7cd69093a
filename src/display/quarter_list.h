#pragma once
// The common part of the quarter-hour lists: one row per record of one open
// month. The rows are read from the month at every drawing, so the list never
// holds a copy that could go stale; it pages by whole days and keeps the
// day commands enabled only while there is a day to go to.

#include <cstdint>
#include <string>

#include "store/month_types.h"
#include "tv/controls/list_viewer.h"

class TMonthCache;
class TMonthData;

class TQuarterList : public tv::TListViewer {
 public:
  void Draw() override;
  void HandleEvent(tv::TEvent& event) override;
  std::string GetText(int item, int maxLen) override;

  // The row of record index (counted from 1) of data.
  virtual std::string RowText(const TMonthData& data, uint16_t index) const;

  // Focuses the last record of the previous day (backward) or the first one
  // of the next day.
  void PageDay(bool backward);
  // Takes the month's record count; see Locked and FollowLast.
  void SetMonth(MonthIndex month);

  MonthIndex Month = 0xFFFF;
  // SetMonth ignores every other month.
  bool Locked = false;
  // Every change of the record count focuses the newest record with a tune.
  bool FollowLast = false;

  // The shown month while it is open, else nullptr. The list never holds a
  // month itself: its rows are only as good as the holders keep it.
  const TMonthData* FindMonth() const;

  // Where the list looks its month up: the station's open months.
  const TMonthCache& Months;

 protected:
  // Only the live and the evaluation lists are ever built.
  TQuarterList(const tv::TRect& bounds, int numCols, tv::TScrollBar* vScrollBar,
               const TMonthCache& months);
};
