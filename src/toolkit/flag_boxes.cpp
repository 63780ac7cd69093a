#include "toolkit/flag_boxes.h"

#include <cstring>
#include <utility>

#include "toolkit/broadcast.h"
#include "tv/core/group.h"

namespace {

// A small filled square of the PC character set.
constexpr char kFlagMarker = static_cast<char>(254);

}  // namespace

TFlagBoxes::TFlagBoxes(const tv::TRect& bounds, tv::TSItem* items, uint16_t id)
    : tv::TCheckBoxes(bounds, items), Id(id) {
  EventMask |= tv::evBroadcast;
}

TFlagBoxes::TFlagBoxes(const tv::TRect& bounds, std::vector<std::string> items, uint16_t id)
    : tv::TCheckBoxes(bounds, std::move(items)), Id(id) {
  EventMask |= tv::evBroadcast;
}

void TFlagBoxes::Draw() {
  DrawBox(" [ ] ", kFlagMarker);
}

// Without an owner the broadcast would be posted to the application and
// replace its pending event.
void TFlagBoxes::Press(int item) {
  tv::TCheckBoxes::Press(item);
  if (Id != 0 && Owner != nullptr) BroadcastPair(Owner, cmFlagsChanged, Id, Value);
}

void TFlagBoxes::HandleEvent(tv::TEvent& event) {
  tv::TCheckBoxes::HandleEvent(event);
  if (event.What != tv::evBroadcast || event.Message.Command != cmSetFlags) return;
  uint16_t words[2];
  std::memcpy(words, event.Message.InfoBytes, sizeof words);
  if (words[0] != Id) return;
  Value = words[1];
  DrawView();
  ClearEvent(event);
}
