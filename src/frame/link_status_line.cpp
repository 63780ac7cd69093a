#include "frame/link_status_line.h"

#include "frame/status_hint.h"
#include "link/settings.h"
#include "platform/ticks.h"
#include "toolkit/commands.h"

std::function<bool()> TLinkStatusLine::CtsProbe;
std::function<bool()> TLinkStatusLine::QuitWhileOff;
std::function<bool()> TLinkStatusLine::FeedDownProbe;

TLinkStatusLine::TLinkStatusLine(const tv::TRect& bounds, tv::TStatusDef* defs)
    : tv::TStatusLine(bounds, defs) {}

void TLinkStatusLine::HandleEvent(tv::TEvent& event) {
  if (ChoosesDisabledQuit(event) && QuitWhileOff && QuitWhileOff()) {
    ClearEvent(event);
    return;
  }
  tv::TStatusLine::HandleEvent(event);
}

bool TLinkStatusLine::ChoosesDisabledQuit(const tv::TEvent& event) {
  if (CommandEnabled(tv::cmQuit)) return false;
  if (event.What == tv::evMouseDown) {
    const tv::TStatusItem* item = ItemAt(MakeLocal(event.Mouse.Where).X);
    return item != nullptr && item->Command == tv::cmQuit;
  }
  if (event.What != tv::evKeyDown) return false;
  for (const tv::TStatusItem* item = Items; item != nullptr; item = item->Next)
    if (item->Command == tv::cmQuit && item->KeyCode == event.KeyDown.KeyCode) return true;
  return false;
}

std::string TLinkStatusLine::Hint(uint16_t) {
  const bool cts = Port != 0 && CtsProbe && CtsProbe();
  std::string hint = StatusHintText(LinkStatusChar, cts, GetTicks());
  if (FeedDownProbe && FeedDownProbe()) hint += FeedDownMark;
  return hint;
}

tv::TStatusItem* StatusKeys() {
  if (Port == 0) return nullptr;
  return new tv::TStatusItem(
      "~Tab~ Meranie", tv::kbTab, cmMeasurement,
      new tv::TStatusItem(
          "~F5~ Info", tv::kbF5, cmInfo,
          new tv::TStatusItem(
              "~F6~ Vyhodnotenie", tv::kbF6, cmEvaluation,
              new tv::TStatusItem("~F7~ Zaznam", tv::kbF7, cmRecords,
                                  new tv::TStatusItem("~F8~ Koniec", tv::kbF8, tv::cmQuit)))));
}
