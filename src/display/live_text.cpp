/*
 * Replaces a label's text when a cmLiveText broadcast carries its id, then redraws it and clears
 * the event.
 */
#include "display/live_text.h"

#include "toolkit/broadcast.h"
#include "tv/core/heap_string.h"

TLiveText::TLiveText(const tv::TRect& bounds, const std::string& text, uint16_t id)
    : tv::TStaticText(bounds, text), Id(id) {
  EventMask = tv::evBroadcast;
}

void TLiveText::HandleEvent(tv::TEvent& event) {
  tv::TStaticText::HandleEvent(event);
  if (event.What != tv::evBroadcast || event.Message.Command != cmLiveText) return;
  const auto* message = static_cast<const TLiveTextMsg*>(event.Message.InfoPtr);
  // Left uncleared, a message for another id can still reach its own label.
  if (message == nullptr || message->Id != Id) return;
  tv::SetStr(Text, message->Text);
  DrawView();
  ClearEvent(event);
}
