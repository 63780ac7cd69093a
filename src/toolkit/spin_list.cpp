#include "toolkit/spin_list.h"

#include <algorithm>
#include <cstring>

#include "toolkit/broadcast.h"
#include "tv/controls/scroll_bar.h"
#include "tv/core/group.h"

TSpinList::TSpinList(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar)
    : tv::TListViewer(tv::TRect(x, y, x + width, y + 1), 1, nullptr, scrollBar) {
  if (scrollBar != nullptr) {
    tv::TRect around(x - 1, y, x + width + 1, y + 1);
    scrollBar->Locate(around);
  }
}

std::size_t TSpinList::DataSize() {
  return sizeof(uint16_t);
}

void TSpinList::GetData(void* rec) {
  auto word = static_cast<uint16_t>(Value());
  std::memcpy(rec, &word, sizeof word);
}

void TSpinList::SetData(const void* rec) {
  uint16_t word;
  std::memcpy(&word, rec, sizeof word);
  SetValue(static_cast<int16_t>(word));
}

// The list steps with Up and Down; on one row Left and Right are the natural
// keys for the same steps.
void TSpinList::HandleEvent(tv::TEvent& event) {
  if (event.What == tv::evKeyDown) {
    if (event.KeyDown.KeyCode == tv::kbLeft) {
      event.KeyDown.KeyCode = tv::kbUp;
    } else if (event.KeyDown.KeyCode == tv::kbRight) {
      event.KeyDown.KeyCode = tv::kbDown;
    }
  }
  tv::TListViewer::HandleEvent(event);
}

// Without an owner there is nobody to tell; sending to nobody would post the
// broadcast to the application instead and replace its pending event.
void TSpinList::FocusItem(int item) {
  tv::TListViewer::FocusItem(item);
  if (Owner != nullptr) BroadcastPtr(Owner, cmPickChanged, this);
}

std::string TSpinList::GetText(int item, int) {
  if (item < Range) return ValueText();
  return std::string(static_cast<std::size_t>(TextWidth()), '?');
}

std::string TSpinList::ValueText() {
  std::string digits = std::to_string(Value());
  std::size_t width = static_cast<std::size_t>(TextWidth());
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

void TSpinList::FocusClamped(int item) {
  if (item < 0 || Range == 0) {
    item = 0;
  } else if (item >= Range) {
    item = Range - 1;
  }
  FocusItem(item);
}

int TSpinList::TextWidth() const {
  return std::max(0, Size.X - 2);
}
