/*
 * Gives the cluster its one-choice rule: Value holds an item index, so storing a new one also
 * takes the mark from the old one.
 */
#include "tv/controls/radio_buttons.h"

namespace tv {

namespace {

constexpr char kBullet = 7;

}  // namespace

void TRadioButtons::Draw() {
  DrawBox(" ( ) ", kBullet);
}

bool TRadioButtons::Mark(int item) {
  return item == Value;
}

void TRadioButtons::Press(int item) {
  Value = static_cast<uint16_t>(item);
}

void TRadioButtons::MovedTo(int item) {
  Value = static_cast<uint16_t>(item);
}

void TRadioButtons::SetData(const void* rec) {
  TCluster::SetData(rec);
  // An index past the last item leaves Sel where it was.
  if (Value < Count()) Sel = Value;
  DrawView();
}

}  // namespace tv
