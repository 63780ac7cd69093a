/*
 * Keeps the offered months in step with the year list, whose change broadcast refills Months and
 * Range together.
 */
#include "eval/month_picker.h"

#include "store/month_cache.h"
#include "store/month_data.h"
#include "text/format.h"
#include "toolkit/commands.h"
#include "toolkit/pick_list.h"

namespace {

// An open month counts even when it has no file.
bool HasData(const TMonthCache& cache, MonthIndex month) {
  return cache.FindMonth(month) != nullptr || FileExists(MonthFilePath(cache.Directory(), month));
}

}  // namespace

TMonthPicker::TMonthPicker(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar,
                           TPickList* yearList, const TMonthCache& months)
    : TSpinList(x, y, width, scrollBar), YearList(yearList), MonthsWithData(months) {
  FillMonths();
}

void TMonthPicker::HandleEvent(tv::TEvent& event) {
  TSpinList::HandleEvent(event);
  if (event.What == tv::evBroadcast && event.Message.Command == cmPickChanged &&
      event.Message.InfoPtr == YearList && YearList != nullptr) {
    FillMonths();
    ClearEvent(event);
  }
}

void TMonthPicker::FillMonths() {
  const int year = YearList != nullptr ? YearList->Value() : 0;
  // A year whose months a MonthIndex cannot number has no month files either.
  int count = 0;
  // Year 5460 still fits, with 5460 * 12 + 11 = 65531; year 5461 would reach 65543 and offers no
  // months.
  if (year >= 1 && year * 12 + 11 < 0xFFFF) {
    auto month = static_cast<MonthIndex>(year * 12);
    for (uint16_t number = 1; number <= 12; ++number, ++month) {
      if (HasData(MonthsWithData, month)) Months[count++] = number;
    }
  }
  // Entries of an earlier year may remain above count; Range keeps them from being read.
  SetRange(count);
  FocusItem(0);
  DrawView();
}

int16_t TMonthPicker::Value() {
  if (Focused < 0 || Focused >= Range || Focused >= 12) return 0;
  return static_cast<int16_t>(Months[Focused]);
}

std::string TMonthPicker::ValueText() {
  const int16_t month = Value();
  // An empty list has the value 0 and so shows entry 0.
  return MonthNames[month >= 1 && month <= 12 ? month : 0];
}

// Here v is a month number, not a position: with data for months 3 and 7, 7 focuses position 1 and
// 5 changes nothing.
void TMonthPicker::SetValue(int16_t v) {
  if (v < 0) return;
  for (int i = 0; i < Range && i < 12; ++i) {
    if (Months[i] == static_cast<uint16_t>(v)) FocusClamped(i);
  }
}
