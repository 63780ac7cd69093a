#pragma once
// A one-row list that shows one value at a time between the two arrows of a
// horizontal scroll bar and steps through its values with the arrow keys or
// those arrows. What the values are is up to each descendant: it maps the
// focused item to a Value and back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tv/controls/list_viewer.h"

namespace tv {
class TScrollBar;
}

class TSpinList : public tv::TListViewer {
 public:
  // The list covers columns x to x + width - 1 of row y. scrollBar (may be
  // nullptr) serves as its vertical link and is moved onto the same row, one
  // column wider on each side, so that only its arrows show around the
  // value; it must be in the dialog before the list, which then covers the
  // rest of it.
  TSpinList(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar);

  // The data record is Value, one 16-bit word.
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void HandleEvent(tv::TEvent& event) override;
  void SetData(const void* rec) override;
  // Every focusing, by key, mouse, scroll bar or SetValue, tells the owner
  // with cmPickChanged, so that controls depending on this one follow it.
  void FocusItem(int item) override;
  std::string GetText(int item, int maxLen) override;

  // The text shown for the focused item: Value right-aligned in width - 2.
  virtual std::string ValueText();
  virtual int16_t Value() = 0;
  // Focuses the item that holds v.
  virtual void SetValue(int16_t v) = 0;

  int FocusedItem() const { return Focused; }
  // Focuses item, or the nearest end of the list; item 0 on an empty list.
  void FocusClamped(int item);

 protected:
  // Columns left for the value: the list draws it from its second column.
  int TextWidth() const;
};
