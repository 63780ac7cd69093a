/*
 * Lays captions out in columns, draws them with their markers and turns mouse and keys into a
 * selection and a press. HandleEvent moves Sel; what a press or move does to Value is left to the
 * virtual Press and MovedTo, while drawing asks MultiMark which marker to put. Item i stands in
 * row i % Size.Y of column i / Size.Y, a rule that drawing, hit testing and the arrow keys share.
 */
#include "tv/controls/cluster.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tv/core/group.h"
#include "tv/core/util.h"

namespace tv {

namespace {

// Normal, selected, normal shortcut, selected shortcut, disabled.
const char kClusterPalette[] = "\x10\x11\x12\x12\x1F";

// Columns between the left edge of an item and its caption.
constexpr int kIconWidth = 5;
// A column is as wide as its longest caption plus the icon and one blank.
constexpr int kColumnGap = kIconWidth + 1;

}  // namespace

TCluster::TCluster(const TRect& bounds, TSItem* items) : TView(bounds) {
  while (items != nullptr) {
    Strings.push_back(std::move(items->Value));
    // Read before the node is deleted, as the link goes with it.
    TSItem* next = items->Next;
    delete items;
    items = next;
  }
  Init();
}

TCluster::TCluster(const TRect& bounds, std::vector<std::string> items)
    : TView(bounds), Strings(std::move(items)) {
  Init();
}

void TCluster::Init() {
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  State |= sfCursorVis;
  // Column 2 is the middle of the icon, where the marker is drawn.
  SetCursor(2, 0);
}

TPalette* TCluster::GetPalette() const {
  static TPalette palette(kClusterPalette);
  return &palette;
}

bool TCluster::Mark(int) {
  return false;
}

uint8_t TCluster::MultiMark(int item) {
  // Serves as index into the two markers of DrawBox: 0 is the blank, 1 the mark.
  return Mark(item) ? 1 : 0;
}

void TCluster::Press(int) {}

void TCluster::MovedTo(int) {}

int TCluster::Row(int item) const {
  return Size.Y > 0 ? item % Size.Y : item;
}

int TCluster::Column(int item) const {
  if (Size.Y <= 0) return 0;
  int column = item / Size.Y;
  int x = 0;
  // Adds up the widths of the columns to the left. If the longest caption in the first column has
  // 4 characters, the second column starts at 4 + 6 = 10.
  for (int c = 0; c < column; ++c) {
    int width = 0;
    int end = std::min(Count(), (c + 1) * Size.Y);
    for (int i = c * Size.Y; i < end; ++i) {
      width = std::max(width, static_cast<int>(CStrLen(Strings[static_cast<std::size_t>(i)])));
    }
    x += width + kColumnGap;
  }
  return x;
}

int TCluster::FindSel(TPoint local) const {
  if (!GetExtent().Contains(local) || Size.Y <= 0) return -1;
  // Moves right while another column exists and starts at or before the point, so the blanks
  // behind a caption count as part of its column.
  int column = 0;
  while ((column + 1) * Size.Y < Count() && local.X >= Column((column + 1) * Size.Y)) ++column;
  int item = column * Size.Y + local.Y;
  // The last column may be partly filled: with 5 items in 3 rows, its bottom cell would be item 5
  // and gives -1.
  return item < Count() ? item : -1;
}

void TCluster::DrawBox(std::string_view icon, char marker) {
  char markers[2] = {' ', marker};
  DrawMultiBox(icon, std::string_view(markers, 2));
}

void TCluster::DrawMultiBox(std::string_view icon, std::string_view marker) {
  uint16_t normal = GetColor(0x0301);
  uint16_t selected = GetColor(0x0402);
  TDrawBuffer b;
  for (int row = 0; row < Size.Y; ++row) {
    b.MoveChar(0, ' ', static_cast<uint8_t>(normal), Size.X);
    for (int item = row; item < Count(); item += Size.Y) {
      int x = Column(item);
      // Later items of this row stand further right still, so none of them can be visible.
      if (x >= Size.X) break;
      uint16_t color = item == Sel && GetState(sfFocused) ? selected : normal;
      const std::string& caption = Strings[static_cast<std::size_t>(item)];
      int width = kIconWidth + static_cast<int>(CStrLen(caption));
      b.MoveChar(x, ' ', static_cast<uint8_t>(color), width);
      b.MoveStr(x, icon, static_cast<uint8_t>(color));
      uint8_t mark = MultiMark(item);
      // An index past the end of marker leaves the icon's own middle character in place.
      if (mark < marker.size()) b.PutChar(x + 2, marker[mark]);
      b.MoveCStr(x + kIconWidth, caption, color);
    }
    WriteLine(0, row, Size.X, 1, b);
  }
  SetCursor(Column(Sel) + 2, Row(Sel));
}

void TCluster::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfFocused)) DrawView();
}

std::size_t TCluster::DataSize() {
  return sizeof(uint16_t);
}

void TCluster::GetData(void* rec) {
  std::memcpy(rec, &Value, sizeof Value);
}

void TCluster::SetData(const void* rec) {
  std::memcpy(&Value, rec, sizeof Value);
  DrawView();
}

namespace {

// One step of an arrow key through a column-wise layout of count items, h rows high.
int StepItem(int item, uint16_t key, int count, int h) {
  switch (key) {
    case kbUp:
      return item > 0 ? item - 1 : count - 1;
    case kbDown:
      return item + 1 < count ? item + 1 : 0;
    case kbRight: {
      if (item + h < count) return item + h;
      // Past the last column the step goes on in the first column, one row lower. With 7 items in
      // 3 rows, item 4 leads to item 2, and item 5, in the bottom row, to item 0.
      int row = item % h + 1;
      return row < h && row < count ? row : 0;
    }
    case kbLeft: {
      if (item - h >= 0) return item - h;
      int row = item % h - 1;
      if (row < 0) row = std::min(h, count) - 1;
      // Finds the last item in that row, the reverse of the step to the right. With 7 items in 3
      // rows, item 1 leads to row 0 and (7 - 1 - 0) / 3 * 3 + 0 = 6.
      return (count - 1 - row) / h * h + row;
    }
    default:
      return item;
  }
}

}  // namespace

bool TCluster::MoveKey(const TEvent& event, int& item) const {
  uint16_t key = event.KeyDown.KeyCode;
  if (key != kbUp && key != kbDown && key != kbLeft && key != kbRight) return false;
  item = Sel;
  // The key still counts as handled, with item left at Sel, and the division by the height is
  // avoided.
  if (Count() == 0 || Size.Y <= 0) return true;
  item = StepItem(item, key, Count(), Size.Y);
  return true;
}

bool TCluster::HotKeyItem(const TEvent& event, int& item) const {
  uint16_t code = event.KeyDown.KeyCode;
  unsigned char typed = static_cast<unsigned char>(
      std::toupper(static_cast<unsigned char>(event.KeyDown.CharCode())));
  // Without the focus a plain letter has to wait for the post-process phase, or it would be taken
  // from the view being typed into.
  bool plainAllowed = GetState(sfFocused) || (Owner != nullptr && Owner->Phase == phPostProcess);
  for (int i = 0; i < Count(); ++i) {
    char key = HotKey(Strings[static_cast<std::size_t>(i)]);
    if (key == 0) continue;
    bool alt = AltKeyCode(key) != kbNoKey && code == AltKeyCode(key);
    bool plain = plainAllowed && typed == static_cast<unsigned char>(key);
    if (alt || plain) {
      item = i;
      return true;
    }
  }
  return false;
}

// The item under the mouse is chosen when the button is released on it.
void TCluster::TrackMouse(TEvent& event) {
  TPoint local = MakeLocal(event.Mouse.Where);
  int item = FindSel(local);
  // The selection moves as soon as the button goes down; Press waits for the release.
  if (item != -1) Sel = item;
  DrawView();
  do {
    local = MakeLocal(event.Mouse.Where);
    // The cursor shows whether letting go here would count.
    if (FindSel(local) == Sel) {
      ShowCursor();
    } else {
      HideCursor();
    }
  } while (MouseEvent(event, evMouseMove));
  ShowCursor();
  // A click that began on no item presses nothing, even if it ends on the selected one.
  if (item != -1 && FindSel(local) == Sel) {
    Press(Sel);
    DrawView();
  }
}

void TCluster::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!(Options & ofSelectable)) return;
  if (event.What == evMouseDown) {
    TrackMouse(event);
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown) return;
  int item;
  if (GetState(sfFocused) && MoveKey(event, item)) {
    if (item != Sel) {
      // Called while Sel still holds the old item; in the hot key branch below Sel has already
      // changed.
      MovedTo(item);
      Sel = item;
      DrawView();
    }
    ClearEvent(event);
  } else if (HotKeyItem(event, item)) {
    // If the focus cannot be had, nothing is selected or pressed, but the key is still used up.
    if (Focus()) {
      Sel = item;
      MovedTo(Sel);
      Press(Sel);
      DrawView();
    }
    ClearEvent(event);
  } else if (GetState(sfFocused) && event.KeyDown.CharCode() == ' ') {
    Press(Sel);
    DrawView();
    ClearEvent(event);
  }
}

}  // namespace tv
