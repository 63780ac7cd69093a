/*
 * Creates the background as the first subview, so windows inserted later lie in front of it. Next
 * and previous commands move the focus, but only after the subviews have had the chance to take
 * them.
 */
#include "tv/core/desktop.h"

#include "tv/core/background.h"

namespace tv {

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  Background = InitBackground(GetExtent());
  if (Background) Insert(Background);
}

TBackground* TDeskTop::InitBackground(const TRect& bounds) { return new TBackground(bounds, DefaultBkgrnd); }

void TDeskTop::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What != evCommand) return;
  if (event.Message.Command == cmNext) {
    FocusNext(false);
    ClearEvent(event);
  } else if (event.Message.Command == cmPrev) {
    FocusNext(true);
    ClearEvent(event);
  }
}

}  // namespace tv
