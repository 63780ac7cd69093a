/*
 * Shows a month's quarter hours with one channel's values and keeps a caption label in step. Draw
 * sends the caption after the base class has drawn, so whatever redraws the list also refreshes
 * the label.
 */
#include "display/live_quarter_list.h"

#include "store/month_data.h"
#include "text/format.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

TLiveQuarterList::TLiveQuarterList(const tv::TRect& bounds, tv::TScrollBar* vScrollBar,
                                   uint16_t labelId, const TMonthCache& months)
    : TQuarterList(bounds, 1, vScrollBar, months), LabelId(labelId) {
  // Makes SetMonth focus the last record whenever the month or its record count changes.
  FollowLast = true;
}

std::string TLiveQuarterList::RowText(const TMonthData& data, uint16_t index) const {
  return data.ColumnText(index, 0) + " " + data.ColumnText(index, Channel);
}

std::string TLiveQuarterList::CaptionText() const {
  const TMonthData* data = FindMonth();
  if (data == nullptr) return "???   ???????   ";
  // Focused counts from 0 but records from 1; an empty month has no record to take a day from.
  const std::string day =
      Range != 0 ? ZeroPad(data->DayOf(static_cast<uint16_t>(Focused + 1)), 2) + "." : "   ";
  return day + MonthFileName(Month) + "  [" + NumStr(Channel, 2) + "]";
}

void TLiveQuarterList::Draw() {
  TQuarterList::Draw();
  SendLiveText(tv::TProgram::DeskTop, LabelId, CaptionText());
}

void TLiveQuarterList::HandleEvent(tv::TEvent& event) {
  TQuarterList::HandleEvent(event);
  if (event.What != tv::evCommand || event.Message.Command != cmMeasurement) return;
  // 1 becomes 2, and 2 goes through 0 back to 1.
  if (Channel >= 2) Channel = 0;
  ++Channel;
  DrawView();
  ClearEvent(event);
}
