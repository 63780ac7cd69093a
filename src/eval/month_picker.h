#pragma once
// The selection dialog's month control: it offers only the months of the
// year list's year for which there are data, open or in a file, so that the
// user never picks a month that would show an empty list.

#include <cstdint>
#include <string>

#include "toolkit/spin_list.h"

class TMonthCache;
class TPickList;

class TMonthPicker : public TSpinList {
 public:
  // The months with data are those months holds open or has a file for.
  TMonthPicker(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar, TPickList* yearList,
               const TMonthCache& months);

  // Every change of the year list's value rebuilds the months at once.
  void HandleEvent(tv::TEvent& event) override;
  // The month's Slovak name.
  std::string ValueText() override;
  // The focused month number, 0 when no month is offered.
  int16_t Value() override;
  // Focuses month v if the year offers it; otherwise the focus stays.
  void SetValue(int16_t v) override;

  void FillMonths();

  TPickList* YearList;
  const TMonthCache& MonthsWithData;
  // Months 1 to 12 with data, in calendar order; entries below Range are valid.
  uint16_t Months[12] = {};
};
