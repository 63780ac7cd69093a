#pragma once
// The evaluation's month view: locked to its month, the chosen channels side
// by side, the rows laid out in as many columns as fit.

#include <cstdint>
#include <string>

#include "display/quarter_list.h"

class TEvalQuarterList : public TQuarterList {
 public:
  // The month must be open already: its records are counted here, once.
  TEvalQuarterList(const tv::TRect& bounds, int numCols, tv::TScrollBar* vScrollBar,
                   MonthIndex month, uint16_t channels, const TMonthCache& months);

  void HandleEvent(tv::TEvent& event) override;
  std::string RowText(const TMonthData& data, uint16_t index) const override;

  // The column headings, as wide as the rows under them.
  std::string HeaderText() const;

  // The month shown, with the channels shown, to a text file named by the user.
  void ExportText() const;

  // Bit 0 channel 1, bit 1 channel 2, bit 2 their difference.
  uint16_t Channels;
};
