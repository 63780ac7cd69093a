#pragma once
// How values travel to the views that show them: producers never hold
// pointers to views; they broadcast to the desktop (or post to the
// application) and the view that takes a message clears it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/commands.h"
#include "tv/core/view.h"

// The payload of cmLiveText.
struct TLiveTextMsg {
  uint16_t Id = 0;
  std::string Text;
};

// Broadcasts command with size bytes of data in the info field. With a
// receiver it is delivered at once and the view that cleared it is returned
// (nullptr when none did); without one it becomes the application's pending
// event and nullptr is returned.
void* SendBroadcast(tv::TView* receiver, uint16_t command, const void* data, std::size_t size);

void* BroadcastPtr(tv::TView* receiver, uint16_t command, void* value);
void* BroadcastWord(tv::TView* receiver, uint16_t command, uint16_t value);
// low in the first word of the info field, high in the second.
void* BroadcastPair(tv::TView* receiver, uint16_t command, uint16_t low, uint16_t high);

// Hands text to the view that shows live id. The message lives only during
// the call, so nothing is sent without a receiver.
void SendLiveText(tv::TView* receiver, uint16_t id, const std::string& text);

// Queues command for the application, unless it is disabled now.
void PostCommand(uint16_t command);
