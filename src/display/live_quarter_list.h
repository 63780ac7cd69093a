#pragma once
// The main window's day list: it follows the month the regulator is filling,
// shows one channel at a time and sends its caption (focused day, month,
// channel) to the live label with LabelId each time it draws.

#include <cstdint>
#include <string>

#include "display/quarter_list.h"

class TLiveQuarterList : public TQuarterList {
 public:
  TLiveQuarterList(const tv::TRect& bounds, tv::TScrollBar* vScrollBar, uint16_t labelId,
                   const TMonthCache& months);

  void Draw() override;
  void HandleEvent(tv::TEvent& event) override;
  std::string RowText(const TMonthData& data, uint16_t index) const override;

  // The 16 characters the label shows.
  std::string CaptionText() const;

  uint16_t LabelId;
  // 1 or 2.
  uint8_t Channel = 1;
};
