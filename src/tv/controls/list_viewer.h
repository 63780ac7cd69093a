#pragma once
// A list of Range items laid out in NumCols columns: items fill the columns
// top to bottom, then left to right, from TopItem. In a view W wide each
// column is W / NumCols + 1 cells: a blank, the item's text and the divider
// in its last cell (the last column's divider falls outside the view).
// Derived views supply the texts through GetText.

#include <string>

#include "tv/core/view.h"

namespace tv {

class TScrollBar;

class TListViewer : public TView {
 public:
  // vScrollBar follows Focused; it may be a horizontal bar, as the one-row
  // lists use it. hScrollBar shifts the texts left by its Value.
  TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  void ChangeBounds(const TRect& bounds) override;
  // The scroll bars may be freed before the list; they must not be touched then.
  void Shutdown() override;

  // The text of item; the list cuts it to the column.
  virtual std::string GetText(int item, int maxLen);
  virtual bool IsSelected(int item);
  // Announces item as chosen (Space or a double click): cmListItemSelected to the owner.
  virtual void SelectItem(int item);
  // Makes item the focused one, scrolls it into view and moves the scroll bar.
  virtual void FocusItem(int item);

  // FocusItem with item clamped into the range; nothing happens on an empty list.
  void FocusItemNum(int item);
  void SetRange(int range);
  // Width of one column, divider included.
  int ColumnWidth() const;

  TScrollBar* HScrollBar;
  TScrollBar* VScrollBar;
  int NumCols;
  int TopItem = 0;
  int Focused = 0;
  int Range = 0;

 private:
  int ItemAt(TPoint local) const;
  void TrackMouse(TEvent& event);
  bool KeyTarget(const TEvent& event, int& item);
  void UpdateScrollSteps();
};

}  // namespace tv
