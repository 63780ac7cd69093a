#include "display/quarter_list.h"

#include <algorithm>

#include "platform/melody.h"
#include "store/month_cache.h"
#include "store/month_data.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"

TQuarterList::TQuarterList(const tv::TRect& bounds, int numCols, tv::TScrollBar* vScrollBar,
                           const TMonthCache& months)
    : tv::TListViewer(bounds, numCols, nullptr, vScrollBar), Months(months) {}

const TMonthData* TQuarterList::FindMonth() const {
  return Months.FindMonth(Month);
}

std::string TQuarterList::GetText(int item, int) {
  const TMonthData* data = FindMonth();
  if (data == nullptr || item >= Range) return "?????";
  return RowText(*data, static_cast<uint16_t>(item + 1));
}

std::string TQuarterList::RowText(const TMonthData& data, uint16_t index) const {
  return data.ColumnText(index, 0);
}

// SetRange keeps the focus inside the range, so a list that has shrunk or
// emptied leaves no day command on.
void TQuarterList::Draw() {
  tv::TListViewer::Draw();
  SetCommandState({cmPrevDay}, Focused > 0);
  SetCommandState({cmNextDay}, Range > 0 && Focused < Range - 1);
}

void TQuarterList::HandleEvent(tv::TEvent& event) {
  tv::TListViewer::HandleEvent(event);
  if (event.What == tv::evCommand) {
    const uint16_t command = event.Message.Command;
    if (command != cmPrevDay && command != cmNextDay) return;
    PageDay(command == cmPrevDay);
    ClearEvent(event);
  } else if (event.What == tv::evBroadcast && event.Message.Command == cmMonthUpdated) {
    SetMonth(event.Message.InfoWord);
    ClearEvent(event);
  }
}

// The walk stays inside what the list shows: a month may have grown past the
// range the list last took (an evaluation list that keeps its month back).
void TQuarterList::PageDay(bool backward) {
  const TMonthData* data = FindMonth();
  if (data == nullptr) return;
  const int last = std::min<int>(data->Count, Range);
  if (last <= 0) return;
  int i = std::clamp(Focused + 1, 1, last);
  const uint8_t day = data->DayOf(static_cast<uint16_t>(i));
  if (backward) {
    while (i > 1 && data->DayOf(static_cast<uint16_t>(i)) == day) --i;
  } else {
    while (i < last && data->DayOf(static_cast<uint16_t>(i)) == day) ++i;
  }
  FocusItem(i - 1);
}

void TQuarterList::SetMonth(MonthIndex month) {
  bool changed = false;
  if (month != Month) {
    if (Locked) return;
    Month = month;
    changed = true;
  }
  const TMonthData* data = FindMonth();
  const int count = data != nullptr ? data->Count : 0;
  if (!changed && count == Range) return;
  SetRange(count);
  if (FollowLast) {
    if (count > 0) FocusItem(count - 1);
    PlayMelody(0, kNewRecordMelody, kMelodyNoteMs);
  }
  DrawView();
}
