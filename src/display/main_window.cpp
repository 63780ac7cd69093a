/*
 * Builds the main window from fixed positions: NewMainWindow makes the dialog, then one helper for
 * each group of controls inserts them. Plain captions never change, while live values are views
 * with an id that broadcasts address. The ids 1 to 10 are spread over the helpers and must agree
 * with what the senders use; kListCaptionId joins the day list to its caption label.
 */
#include "display/main_window.h"

#include <string>

#include "display/big_digits.h"
#include "display/live_quarter_list.h"
#include "display/live_text.h"
#include "display/no_focus_button.h"
#include "protocol/device_values.h"
#include "toolkit/commands.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls/static_text.h"

namespace {

// One row from column a up to (not including) column b.
tv::TRect Span(int a, int b, int row) {
  return tv::TRect(a, row, b, row + 1);
}

void AddLabel(tv::TDialog* w, int a, int b, int row, const std::string& text, uint16_t id) {
  w->Insert(new TLiveText(Span(a, b, row), text, id));
}

void AddText(tv::TDialog* w, int a, int b, int row, const std::string& text) {
  w->Insert(new tv::TStaticText(Span(a, b, row), text));
}

// The index is not checked, so tariff must be a valid position in TariffLetters; the callers pass
// 0 and 1.
std::string TariffCaption(int tariff) {
  return std::string(1, TariffLetters[tariff]) + "T :";
}

void AddClockRow(tv::TDialog* w) {
  AddLabel(w, 3, 19, 3, "", 1);
  AddText(w, 29, 34, 3, "Cas =");
  AddLabel(w, 35, 40, 3, "??:??", 2);
}

void AddPowerRows(tv::TDialog* w) {
  AddText(w, 3, 21, 13, "Priemerny vykon  :");
  AddLabel(w, 22, 27, 13, "", 4);
  AddText(w, 28, 33, 13, "kW  =");
  AddLabel(w, 34, 38, 13, "", 5);
  AddText(w, 39, 40, 13, "%");
  AddText(w, 3, 21, 15, "Regulacny stupen :");
  AddLabel(w, 24, 40, 15, "", 6);
}

// The ids run down the columns, not along the rows: 7 and 8 are the kW values of the two tariffs,
// 9 and 10 the wider labels to their right.
void AddMaximumRows(tv::TDialog* w) {
  AddText(w, 3, 10, 17, "Maximum");
  AddText(w, 17, 21, 17, TariffCaption(0));
  AddLabel(w, 22, 27, 17, "", 7);
  AddText(w, 28, 30, 17, "kW");
  AddLabel(w, 34, 50, 17, "", 9);
  AddText(w, 17, 21, 18, TariffCaption(1));
  AddLabel(w, 22, 27, 18, "", 8);
  AddText(w, 28, 30, 18, "kW");
  AddLabel(w, 34, 50, 18, "", 10);
}

// The unit has id 0 and keeps the text set here. The figures have id 3 and fill columns 1 to 40 (5
// boxes of 8), so they end just before the unit at column 41.
void AddBigDigits(tv::TDialog* w) {
  auto* unit = new TBigDigits(41, 5, 2, 2, 0);
  unit->SetText("kW");
  w->Insert(unit);
  w->Insert(new TBigDigits(1, 5, 5, 3, 3));
}

void AddDayList(tv::TDialog* w, const TMonthCache& months) {
  AddLabel(w, 58, 74, 3, "", kListCaptionId);
  // These buttons leave the focus where it is, so their commands reach the list, which pages by
  // day.
  w->Insert(new TNoFocusButton(tv::TRect(57, 18, 66, 20), "~-~Den", cmPrevDay, tv::bfNormal));
  w->Insert(new TNoFocusButton(tv::TRect(66, 18, 75, 20), "~+~Den", cmNextDay, tv::bfNormal));
  // Made before the list, whose constructor takes it; the list covers columns 57 to 74 and the bar
  // column 75.
  auto* bar = new tv::TScrollBar(tv::TRect(75, 5, 76, 17));
  // A scroll bar follows its window's edge by default; this one belongs to
  // the list, which stays put above the day buttons when the window grows.
  bar->GrowMode = 0;
  w->Insert(bar);
  w->Insert(new TLiveQuarterList(tv::TRect(57, 5, 75, 17), bar, kListCaptionId, months));
}

}  // namespace

tv::TDialog* NewMainWindow(const tv::TRect& bounds, const TMonthCache& months) {
  auto* w = new tv::TDialog(bounds, "");
  // Without window flags the user cannot move, resize, zoom or close the screen.
  w->Flags = 0;
  w->State &= static_cast<uint16_t>(~tv::sfShadow);
  // On a larger terminal the window follows the desktop; the controls stay put.
  w->GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  AddClockRow(w);
  AddPowerRows(w);
  AddMaximumRows(w);
  AddBigDigits(w);
  AddDayList(w, months);
  return w;
}
