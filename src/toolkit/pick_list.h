#pragma once
// A spin list over an arithmetic range of integers: item i holds
// i * Step + Base.

#include <cstdint>

#include "toolkit/spin_list.h"

class TPickList : public TSpinList {
 public:
  TPickList(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar);

  // In 16 bits, as the data record carries it.
  int16_t Value() override;
  // Values outside the range focus its nearest end.
  void SetValue(int16_t v) override;

  // The values min, min + stepSize, ... up to max. Until this is called the
  // list is empty.
  void SetLimits(int16_t min, int16_t max, int16_t stepSize);

  int16_t Step = 1;
  int16_t Base = 0;
};
