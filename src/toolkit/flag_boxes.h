#pragma once
// Check boxes whose marked boxes show a filled square. With an Id they
// announce every change to their owner and take new values by broadcast, so
// that a dialog can couple them with its other controls without pointers.

#include <cstdint>
#include <string>
#include <vector>

#include "tv/controls/check_boxes.h"

class TFlagBoxes : public tv::TCheckBoxes {
 public:
  // id 0 announces nothing.
  TFlagBoxes(const tv::TRect& bounds, tv::TSItem* items, uint16_t id);
  TFlagBoxes(const tv::TRect& bounds, std::vector<std::string> items, uint16_t id);

  void Draw() override;
  // Takes cmSetFlags addressed to its Id: the high word becomes the mask.
  void HandleEvent(tv::TEvent& event) override;
  // Toggles item, then sends cmFlagsChanged with Id and the new mask.
  void Press(int item) override;

  uint16_t Id;
};
