/*
 * A status line that shows the station's state in its hint and catches a quit chosen while cmQuit
 * is disabled. Watch ties it to a station and Forget unties it; in between it reads the station
 * through a plain pointer each time the hint is made. A disabled quit is offered to the callback
 * before the base class sees the event.
 */
#include "frame/link_status_line.h"

#include <utility>

#include "frame/status_hint.h"
#include "platform/ticks.h"
#include "station/station.h"
#include "toolkit/commands.h"

TLinkStatusLine::TLinkStatusLine(const tv::TRect& bounds, tv::TStatusDef* defs)
    : tv::TStatusLine(bounds, defs) {}

// The keys are made before any station exists (by the application's status
// line maker), and drawn as the line is inserted; an offline evaluator's
// line has none of them, on the screen either.
void TLinkStatusLine::Watch(const TStation& station, std::function<bool()> quitWhileOff) {
  station_ = &station;
  quitWhileOff_ = std::move(quitWhileOff);
  if (station.HasPort()) return;
  for (tv::TStatusDef* def = Defs; def != nullptr; def = def->Next) {
    delete def->Items;
    def->Items = nullptr;
  }
  // Items can still point into a list deleted above, so it must be cleared before the line is
  // drawn again.
  Items = nullptr;
  DrawView();
}

void TLinkStatusLine::Forget() {
  station_ = nullptr;
  quitWhileOff_ = nullptr;
}

void TLinkStatusLine::HandleEvent(tv::TEvent& event) {
  // If the callback is missing or returns false, the event goes on to the base class as usual.
  if (ChoosesDisabledQuit(event) && quitWhileOff_ && quitWhileOff_()) {
    ClearEvent(event);
    return;
  }
  tv::TStatusLine::HandleEvent(event);
}

bool TLinkStatusLine::ChoosesDisabledQuit(const tv::TEvent& event) {
  if (CommandEnabled(tv::cmQuit)) return false;
  if (event.What == tv::evMouseDown) {
    // A click that hits no item gives null here and is not taken for a quit.
    const tv::TStatusItem* item = ItemAt(MakeLocal(event.Mouse.Where).X);
    return item != nullptr && item->Command == tv::cmQuit;
  }
  if (event.What != tv::evKeyDown) return false;
  for (const tv::TStatusItem* item = Items; item != nullptr; item = item->Next)
    if (item->Command == tv::cmQuit && item->KeyCode == event.KeyDown.KeyCode) return true;
  return false;
}

std::string TLinkStatusLine::Hint(uint16_t) {
  const bool cts = station_ != nullptr && station_->CtsActive();
  const char link = station_ != nullptr ? station_->Link.LinkStatusChar : '?';
  std::string hint = StatusHintText(link, cts, GetTimeOfDayTicks());
  if (FeedDown()) hint += FeedDownMark;
  return hint;
}

bool TLinkStatusLine::FeedDown() const {
  // A station without a feed does not count as down, so the mark appears only when a feed exists
  // and is not up.
  return station_ != nullptr && station_->Feed != nullptr && !station_->Feed->Up();
}

tv::TStatusItem* StatusKeys() {
  // Each item takes its successor as the last argument, so the nesting order is the order on the
  // screen.
  return new tv::TStatusItem(
      "~Tab~ Meranie", tv::kbTab, cmMeasurement,
      new tv::TStatusItem(
          "~F5~ Info", tv::kbF5, cmInfo,
          new tv::TStatusItem(
              "~F6~ Vyhodnotenie", tv::kbF6, cmEvaluation,
              new tv::TStatusItem("~F7~ Zaznam", tv::kbF7, cmRecords,
                                  new tv::TStatusItem("~F8~ Koniec", tv::kbF8, tv::cmQuit)))));
}
