/*
 * Maps items 0 to 15 to the bits of Value; higher items draw unmarked and ignore presses.
 */
#include "tv/controls/check_boxes.h"

namespace tv {

void TCheckBoxes::Draw() {
  DrawBox(" [ ] ", Marker);
}

bool TCheckBoxes::Mark(int item) {
  return item >= 0 && item < 16 && ((Value >> item) & 1) != 0;
}

void TCheckBoxes::Press(int item) {
  if (item >= 0 && item < 16) Value = static_cast<uint16_t>(Value ^ (1u << item));
}

}  // namespace tv
