/*
 * Turns one channel mask into both the rows and the heading, which the screen and the exported
 * file share.
 */
#include "eval/eval_quarter_list.h"

#include "eval/export_text.h"
#include "store/month_data.h"
#include "text/format.h"
#include "toolkit/commands.h"

TEvalQuarterList::TEvalQuarterList(const tv::TRect& bounds, int numCols, tv::TScrollBar* vScrollBar,
                                   MonthIndex month, uint16_t channels, const TMonthCache& months)
    : TQuarterList(bounds, numCols, vScrollBar, months), Channels(channels) {
  // SetMonth has to come before Locked, which would make it ignore the month.
  SetMonth(month);
  Locked = true;
}

std::string TEvalQuarterList::RowText(const TMonthData& data, uint16_t index) const {
  std::string row = ZeroPad(data.DayOf(index), 2) + ". " + data.ColumnText(index, 0);
  // Channel bit c selects column c + 1, after the time in column 0: a mask of 5 gives columns 0, 1
  // and 3.
  for (int c = 0; c < 3; ++c) {
    if ((Channels & (1u << c)) != 0)
      row += "  " + data.ColumnText(index, static_cast<uint8_t>(c + 1));
  }
  return row;
}

std::string TEvalQuarterList::HeaderText() const {
  std::string header = "Den Cas  ";
  for (int c = 0; c < 3; ++c) {
    if ((Channels & (1u << c)) == 0) continue;
    header += c < 2 ? "  Meranie[" + std::to_string(c + 1) + "]" : "  ={[1]-[2]}";
  }
  return header;
}

void TEvalQuarterList::ExportText() const {
  // The header is taken now; the rows once the user has named the file.
  ::ExportText(Months, Month, HeaderText(),
               [this](const TMonthData& data, uint16_t index) { return RowText(data, index); });
}

void TEvalQuarterList::HandleEvent(tv::TEvent& event) {
  TQuarterList::HandleEvent(event);
  if (event.What == tv::evCommand && event.Message.Command == cmExport) {
    ExportText();
    // Cleared so that no other view acts on the same export command.
    ClearEvent(event);
  }
}
