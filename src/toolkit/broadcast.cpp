/*
 * Packs a value into the info field of an event and hands it to a view at once or, without one, to
 * the application. The typed senders go through SendBroadcast, which copies plain bytes, so a
 * receiver must read back the type that was sent. PostCommand builds its own event, since it sends
 * a command and not a broadcast.
 */
#include "toolkit/broadcast.h"

#include <algorithm>
#include <cstring>

#include "tv/core/program.h"

void* SendBroadcast(tv::TView* receiver, uint16_t command, const void* data, std::size_t size) {
  tv::TEvent event;
  event.What = tv::evBroadcast;
  event.Message.Command = command;
  std::memcpy(event.Message.InfoBytes, data, std::min(size, sizeof event.Message.InfoBytes));
  if (receiver != nullptr) {
    receiver->HandleEvent(event);
    // InfoPtr names the view that took the event only once What is evNothing; until then the field
    // still holds the payload.
    return event.What == tv::evNothing ? event.Message.InfoPtr : nullptr;
  }
  if (tv::TProgram::Application != nullptr) tv::TProgram::Application->PutEvent(event);
  return nullptr;
}

void* BroadcastPtr(tv::TView* receiver, uint16_t command, void* value) {
  return SendBroadcast(receiver, command, &value, sizeof value);
}

void* BroadcastWord(tv::TView* receiver, uint16_t command, uint16_t value) {
  return SendBroadcast(receiver, command, &value, sizeof value);
}

void* BroadcastPair(tv::TView* receiver, uint16_t command, uint16_t low, uint16_t high) {
  const uint16_t words[2] = {low, high};
  return SendBroadcast(receiver, command, words, sizeof words);
}

void SendLiveText(tv::TView* receiver, uint16_t id, const std::string& text) {
  if (receiver == nullptr) return;
  TLiveTextMsg message;
  message.Id = id;
  message.Text = text;
  BroadcastPtr(receiver, cmLiveText, &message);
}

void PostCommand(uint16_t command) {
  if (tv::TProgram::Application == nullptr || !tv::TView::CommandEnabled(command)) return;
  tv::TEvent event;
  event.What = tv::evCommand;
  event.Message.Command = command;
  event.Message.InfoPtr = nullptr;
  tv::TProgram::Application->PutEvent(event);
}
