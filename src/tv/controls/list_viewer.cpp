/*
 * Shows items in columns and keeps the focused item, the top item and the scroll bar in step.
 * Keys, wheel, mouse and bar changes lead to FocusItemNum, which clamps the index and calls the
 * virtual FocusItem; that stores the focus, scrolls and sets the bar. The bar's broadcast comes
 * back to HandleEvent, where a comparison with Focused stops the circle. Either bar may be null.
 * With several columns, scrolling rounds TopItem to a multiple of the row count, so items keep
 * their rows.
 */
#include "tv/controls/list_viewer.h"

#include <algorithm>

#include "tv/controls/scroll_bar.h"
#include "tv/core/group.h"

namespace tv {

namespace {

// Active, inactive, focused, selected, divider.
const char kListViewerPalette[] = "\x1A\x1A\x1B\x1C\x1D";

constexpr char kDivider = static_cast<char>(179);

}  // namespace

// At least one column is kept because the column width is found by dividing by NumCols.
TListViewer::TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar,
                         TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar), NumCols(std::max(1, numCols)) {
  Options |= ofFirstClick | ofSelectable;
  EventMask |= evBroadcast | evMouseWheel;
  UpdateScrollSteps();
}

TPalette* TListViewer::GetPalette() const {
  static TPalette palette(kListViewerPalette);
  return &palette;
}

void TListViewer::Shutdown() {
  HScrollBar = nullptr;
  VScrollBar = nullptr;
}

int TListViewer::ColumnWidth() const {
  // A view 30 wide with 3 columns gives 11: columns start at 0, 11 and 22, and the last divider
  // would be at 32, outside the view.
  return Size.X / NumCols + 1;
}

std::string TListViewer::GetText(int, int) {
  return std::string();
}

bool TListViewer::IsSelected(int item) {
  // By default the focused item is the selected one; a derived list can override this to mark
  // others.
  return item == Focused;
}

void TListViewer::SelectItem(int) {
  message(Owner, evBroadcast, cmListItemSelected, this);
}

void TListViewer::UpdateScrollSteps() {
  int rows = std::max(1, Size.Y);
  if (VScrollBar != nullptr) {
    // One column pages by a row less than the view, so a line of the old page stays visible: 10
    // rows give a step of 9. Three columns of 10 rows step by the full 30.
    int page = NumCols == 1 ? std::max(1, rows - 1) : rows * NumCols;
    VScrollBar->SetStep(page, 1);
  }
  if (HScrollBar != nullptr) HScrollBar->SetStep(std::max(1, Size.X / NumCols), 1);
}

void TListViewer::ChangeBounds(const TRect& bounds) {
  TView::ChangeBounds(bounds);
  UpdateScrollSteps();
}

void TListViewer::Draw() {
  bool active = GetState(sfSelected | sfActive);
  uint8_t normal = static_cast<uint8_t>(active ? GetColor(1) : GetColor(2));
  uint8_t focused = static_cast<uint8_t>(GetColor(3));
  uint8_t selected = static_cast<uint8_t>(GetColor(4));
  uint8_t divider = static_cast<uint8_t>(GetColor(5));
  int indent = HScrollBar != nullptr ? std::max(0, HScrollBar->Value) : 0;
  int width = ColumnWidth();
  TDrawBuffer b;
  for (int row = 0; row < Size.Y; ++row) {
    b.MoveChar(0, ' ', normal, Size.X);
    for (int column = 0; column < NumCols; ++column) {
      // With 5 rows and TopItem 10, row 2 of column 1 shows item 1 * 5 + 2 + 10 = 17.
      int item = column * Size.Y + row + TopItem;
      int x = column * width;
      // The extra cell per column can push later columns out: 3 columns in a view 3 wide are 2
      // cells each and start at 0, 2 and 4.
      if (x >= Size.X) break;
      uint8_t color = normal;
      if (active && item == Focused && Range > 0) {
        color = focused;
        SetCursor(x + 1, row);
      } else if (item < Range && IsSelected(item)) {
        // With the default IsSelected the focused item of an inactive list comes here, so its
        // place remains marked.
        color = selected;
      }
      b.MoveChar(x, ' ', color, width);
      if (item < Range) {
        // The limit includes the indent because that many characters are cut from the front. A
        // text no longer than the indent leaves the cell blank.
        std::string text = GetText(item, width + indent);
        if (indent < static_cast<int>(text.size())) {
          b.MoveStr(x + 1, std::string_view(text).substr(indent, width - 2), color);
        }
      }
      b.MoveChar(x + width - 1, kDivider, divider, 1);
    }
    WriteLine(0, row, Size.X, 1, b);
  }
}

// Expects an item already in range; FocusItemNum does the clamping. TopItem changes just when the
// item lies outside the page.
void TListViewer::FocusItem(int item) {
  int rows = std::max(1, Size.Y);
  Focused = item;
  if (item < TopItem) {
    TopItem = NumCols == 1 ? item : item - item % rows;
  } else if (item >= TopItem + rows * NumCols) {
    // Puts the item's column last. With 5 rows, 3 columns and TopItem 0, item 17 gives 17 - 2 - 10
    // = 5, so the columns start at 5, 10 and 15. One column of 5 rows puts item 7 on the last row
    // with TopItem 3.
    TopItem = NumCols == 1 ? item - rows + 1 : item - item % rows - rows * (NumCols - 1);
  }
  if (TopItem < 0) TopItem = 0;
  // Focused must be stored before this: the bar broadcasts its change at once, and HandleEvent
  // would otherwise see a difference and focus again.
  if (VScrollBar != nullptr) VScrollBar->SetValue(item);
  DrawView();
}

void TListViewer::FocusItemNum(int item) {
  if (item < 0) {
    item = 0;
  } else if (item >= Range && Range > 0) {
    item = Range - 1;
  }
  if (Range != 0) FocusItem(item);
}

void TListViewer::SetRange(int range) {
  Range = std::max(0, range);
  // Focus and top are settled before the bar is told. Cutting 20 items to 8 moves Focused from 15
  // to 7, and an empty list leaves both at 0.
  if (Focused >= Range) Focused = std::max(0, Range - 1);
  if (TopItem > Focused) {
    int rows = std::max(1, Size.Y);
    TopItem = NumCols == 1 ? Focused : Focused - Focused % rows;
  }
  if (VScrollBar != nullptr) {
    VScrollBar->SetParams(Focused, 0, std::max(0, Range - 1), VScrollBar->PgStep,
                          VScrollBar->ArStep);
  }
  DrawView();
}

void TListViewer::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive | sfFocused)) DrawView();
}

int TListViewer::ItemAt(TPoint local) const {
  // The reverse of the layout in Draw, for a point inside the view. The result may lie past the
  // last item; FocusItemNum clamps it.
  return local.Y + std::max(1, Size.Y) * (local.X / ColumnWidth()) + TopItem;
}

// Page keys move the view with the focus, so the focused row keeps its place
// on the screen; the other keys scroll only as far as the focus needs.
bool TListViewer::KeyTarget(const TEvent& event, int& item) {
  int rows = std::max(1, Size.Y);
  int page = rows * NumCols;
  switch (event.KeyDown.KeyCode) {
    case kbUp:
      item = Focused - 1;
      return true;
    case kbDown:
      item = Focused + 1;
      return true;
    case kbRight:
      if (NumCols == 1) return false;
      item = Focused + rows;
      return true;
    case kbLeft:
      if (NumCols == 1) return false;
      item = Focused - rows;
      return true;
    case kbPgDn:
    case kbPgUp: {
      int delta = event.KeyDown.KeyCode == kbPgDn ? page : -page;
      item = std::clamp(Focused + delta, 0, std::max(0, Range - 1));
      // The last page's top, rounded up to a full column: 32 items in 3 columns of 5 rows give (32
      // - 15 + 4) / 5 * 5 = 20. One column of 10 rows gives 22.
      int lastTop = NumCols == 1 ? Range - rows : (Range - page + rows - 1) / rows * rows;
      // Moved before FocusItem runs, which then finds the item on the page and does not scroll
      // again.
      TopItem = std::clamp(TopItem + delta, 0, std::max(0, lastTop));
      return true;
    }
    case kbHome:
      // Home and End stay within the visible page; the Ctrl+Page keys go to the ends of the list.
      item = TopItem;
      return true;
    case kbEnd:
      item = TopItem + page - 1;
      return true;
    case kbCtrlPgUp:
      item = 0;
      return true;
    case kbCtrlPgDn:
      item = Range - 1;
      return true;
    default:
      return false;
  }
}

// Dragging outside the list keeps moving the focus in that direction.
void TListViewer::TrackMouse(TEvent& event) {
  // Saved now because the loop below overwrites event.
  bool doubleClick = event.Mouse.DoubleClick;
  int rows = std::max(1, Size.Y);
  do {
    TPoint local = MakeLocal(event.Mouse.Where);
    int item = Focused;
    if (MouseInView(event.Mouse.Where)) {
      item = ItemAt(local);
    } else if (NumCols > 1 && local.X < 0) {
      item = Focused - rows;
    } else if (NumCols > 1 && local.X >= Size.X) {
      item = Focused + rows;
    } else if (local.Y < 0) {
      item = Focused - 1;
    } else if (local.Y >= Size.Y) {
      item = Focused + 1;
    }
    // Staying on the same item causes no redraw or bar update.
    if (item != Focused) FocusItemNum(item);
  } while (MouseEvent(event, evMouseMove | evMouseAuto));
  DrawView();
  // On an empty list Focused and Range are both 0, so the test keeps a double click from choosing
  // a missing item.
  if (doubleClick && Focused < Range) SelectItem(Focused);
}

void TListViewer::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown:
      TrackMouse(event);
      ClearEvent(event);
      break;
    case evMouseWheel:
      // As a scroll bar moves the focus, so does the wheel, a few lines a notch.
      if (Range > 0) {
        // The clamp needs an upper bound of at least 0, hence the test for an empty list.
        FocusItemNum(std::clamp(Focused + event.Mouse.Wheel * WheelLines, 0, Range - 1));
        DrawView();
      }
      ClearEvent(event);
      break;
    case evKeyDown: {
      // Keys reach a list in the post-process phase too; only the selected one uses them.
      if (Owner != nullptr && !GetState(sfSelected)) break;
      int item;
      if (event.KeyDown.CharCode() == ' ' && Focused < Range) {
        SelectItem(Focused);
        ClearEvent(event);
      } else if (KeyTarget(event, item)) {
        FocusItemNum(item);
        DrawView();
        ClearEvent(event);
      }
      break;
    }
    case evBroadcast:
      if (!(Options & ofSelectable)) break;
      // A missing bar is a null pointer, which a message with a null InfoPtr would match; the last
      // condition excludes that.
      if (event.Message.Command == cmScrollBarClicked &&
          (event.Message.InfoPtr == HScrollBar || event.Message.InfoPtr == VScrollBar) &&
          event.Message.InfoPtr != nullptr) {
        Select();
      } else if (event.Message.Command == cmScrollBarChanged && event.Message.InfoPtr != nullptr) {
        if (event.Message.InfoPtr == VScrollBar) {
          // The bar may have moved by itself (a click on it) or because the focus moved.
          if (VScrollBar->Value != Focused) FocusItemNum(VScrollBar->Value);
          DrawView();
        } else if (event.Message.InfoPtr == HScrollBar) {
          DrawView();
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace tv
