/*
 * Edits one row of text held in Data, where CurPos is the insertion point, FirstPos the first
 * character shown and SelStart to SelEnd a selection whose end is exclusive. HandleEvent passes a
 * key to EditKey, which may step CurPos out of the text; KeepCursorVisible then pulls it back and
 * scrolls before the redraw. Both end columns are kept for the arrows, so character i stands in
 * column i - FirstPos + 1. SelectAll and TrackMouse set the positions and redraw by themselves.
 */
#include "tv/controls/input_line.h"

#include <algorithm>
#include <cstring>

namespace tv {

namespace {

// Passive text, active text, selected text, arrows.
const char kInputLinePalette[] = "\x13\x13\x14\x15";

constexpr char kLeftArrow = 17;
constexpr char kRightArrow = 16;
constexpr char kCtrlY = 0x19;

}  // namespace

// A negative maxLen becomes 0, since MaxLen is later converted to an unsigned size.
TInputLine::TInputLine(const TRect& bounds, int maxLen)
    : TView(bounds), MaxLen(std::max(0, maxLen)) {
  State |= sfCursorVis;
  Options |= ofSelectable | ofFirstClick;
}

TPalette* TInputLine::GetPalette() const {
  static TPalette palette(kInputLinePalette);
  return &palette;
}

// Tells whether text lies outside on the side given by the sign of delta. With 12 characters in a
// view 10 wide, scrolling right is possible until FirstPos is 4, when the last eight characters
// fill columns 1 to 8.
bool TInputLine::CanScroll(int delta) const {
  if (delta < 0) return FirstPos > 0;
  return static_cast<int>(Data.size()) - FirstPos + 2 > Size.X;
}

void TInputLine::Draw() {
  uint8_t color = static_cast<uint8_t>(GetColor(1));
  uint8_t arrows = static_cast<uint8_t>(GetColor(4));
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  int visible = std::max(0, Size.X - 2);
  // substr throws for a start beyond the end of the text, so that case is skipped.
  if (FirstPos < static_cast<int>(Data.size())) {
    b.MoveStr(1, std::string_view(Data).substr(FirstPos, visible), color);
  }
  if (CanScroll(1)) b.MoveChar(Size.X - 1, kRightArrow, arrows, 1);
  if (CanScroll(-1)) b.MoveChar(0, kLeftArrow, arrows, 1);
  if (GetState(sfSelected)) {
    int left = std::max(0, SelStart - FirstPos);
    int right = std::min(visible, SelEnd - FirstPos);
    // The zero character changes the colour and keeps the text written above. With FirstPos 3 and
    // a selection from 1 to 6, left is 0 and right is 3, so columns 1 to 3 are coloured.
    if (left < right) b.MoveChar(left + 1, 0, static_cast<uint8_t>(GetColor(3)), right - left);
  }
  WriteLine(0, 0, Size.X, 1, b);
  SetCursor(CurPos - FirstPos + 1, 0);
}

void TInputLine::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  // Gaining or losing the selection selects or clears the whole text. A change of sfActive does so
  // just for the line that is selected, so the other lines of a window keep their positions when
  // it is activated.
  if (state == sfSelected || (state == sfActive && GetState(sfSelected))) {
    SelectAll(enable);
  } else if (state & sfFocused) {
    DrawView();
  }
}

void TInputLine::SelectAll(bool enable) {
  SelStart = 0;
  SelEnd = enable ? static_cast<int>(Data.size()) : 0;
  CurPos = SelEnd;
  // Leaves room for the cursor after the last character: 20 characters in a view 10 wide give
  // FirstPos 12, with the text in columns 1 to 8 and the cursor in column 9.
  FirstPos = std::max(0, CurPos - Size.X + 2);
  DrawView();
}

void TInputLine::SetText(std::string_view text) {
  Data.assign(text.substr(0, static_cast<std::size_t>(MaxLen)));
  SelectAll(true);
}

std::size_t TInputLine::DataSize() {
  return static_cast<std::size_t>(MaxLen) + 1;
}

void TInputLine::GetData(void* rec) {
  char* out = static_cast<char*>(rec);
  // Bytes of the record behind the terminator keep their old contents; rec must have room for
  // DataSize() bytes.
  std::memcpy(out, Data.data(), Data.size());
  out[Data.size()] = '\0';
}

void TInputLine::SetData(const void* rec) {
  const char* in = static_cast<const char*>(rec);
  // The search for the terminator stops after MaxLen bytes, so a record filled to that length
  // without one is still accepted.
  SetText(std::string_view(in, strnlen(in, static_cast<std::size_t>(MaxLen))));
}

void TInputLine::KeepCursorVisible() {
  // The arrow keys change CurPos without checking the ends, so it must be clamped before FirstPos
  // is derived from it.
  CurPos = std::clamp(CurPos, 0, static_cast<int>(Data.size()));
  if (FirstPos > CurPos) FirstPos = CurPos;
  // The cursor may stand in the last column, past the last visible character.
  int least = CurPos - Size.X + 2;
  if (FirstPos < least) FirstPos = least;
  if (FirstPos < 0) FirstPos = 0;
}

// The reverse of Draw's column rule: the 1 taken off is the left arrow's column. A click beyond
// the text gives the position after its last character.
int TInputLine::MousePos(TPoint local) const {
  int pos = local.X + FirstPos - 1;
  return std::clamp(pos, 0, static_cast<int>(Data.size()));
}

void TInputLine::DeleteSelection() {
  if (SelStart < SelEnd) {
    Data.erase(static_cast<std::size_t>(SelStart), static_cast<std::size_t>(SelEnd - SelStart));
    CurPos = SelStart;
  }
  // Also runs when nothing was erased, so the bounds go back to 0 in either case.
  ClearSelection();
}

void TInputLine::InsertChar(char ch) {
  // The selection goes first so that the length test below sees the shortened text; a full line
  // can thus still be typed over.
  DeleteSelection();
  // With sfCursorIns set typing overwrites, but at the end of the text there is nothing to replace
  // and the character is inserted.
  bool overwrite = GetState(sfCursorIns) && CurPos < static_cast<int>(Data.size());
  if (overwrite) {
    Data[static_cast<std::size_t>(CurPos)] = ch;
    // When the line is full and nothing is overwritten, the character is dropped, yet EditKey
    // still reports the key as used.
    ++CurPos;
  } else if (static_cast<int>(Data.size()) < MaxLen) {
    Data.insert(static_cast<std::size_t>(CurPos), 1, ch);
    ++CurPos;
  }
}

// Returns false for a key the line does not use, so that it goes on to the dialog.
bool TInputLine::EditKey(const TEvent& event) {
  int length = static_cast<int>(Data.size());
  switch (event.KeyDown.KeyCode) {
    case kbLeft:
      ClearSelection();
      --CurPos;
      return true;
    case kbRight:
      ClearSelection();
      ++CurPos;
      return true;
    case kbHome:
      ClearSelection();
      CurPos = 0;
      return true;
    case kbEnd:
      ClearSelection();
      CurPos = length;
      return true;
    case kbBack:
      if (SelStart < SelEnd) {
        DeleteSelection();
      } else if (CurPos > 0) {
        Data.erase(static_cast<std::size_t>(CurPos - 1), 1);
        --CurPos;
      }
      return true;
    case kbDel:
      if (SelStart < SelEnd) {
        DeleteSelection();
      } else if (CurPos < length) {
        Data.erase(static_cast<std::size_t>(CurPos), 1);
      }
      return true;
    case kbIns:
      SetState(sfCursorIns, !GetState(sfCursorIns));
      return true;
    default:
      break;
  }
  char ch = event.KeyDown.CharCode();
  if (ch == kCtrlY) {
    Data.clear();
    CurPos = 0;
    ClearSelection();
    return true;
  }
  // Where char is signed, codes above 127 are negative; the cast keeps them from being refused as
  // control characters.
  if (static_cast<unsigned char>(ch) >= ' ' && ch != 127) {
    InsertChar(ch);
    return true;
  }
  return false;
}

// A click places the cursor, a drag selects, a double click selects all;
// holding the button on an arrow scrolls.
void TInputLine::TrackMouse(TEvent& event) {
  if (event.Mouse.DoubleClick) {
    SelectAll(true);
    return;
  }
  // A position in the text, not a column, so the fixed end of the selection stays on its character
  // while the view scrolls.
  int anchor = MousePos(MakeLocal(event.Mouse.Where));
  do {
    TPoint local = MakeLocal(event.Mouse.Where);
    if (local.X <= 0 && CanScroll(-1)) {
      --FirstPos;
    } else if (local.X >= Size.X - 1 && CanScroll(1)) {
      ++FirstPos;
    }
    // Taken after the scroll step, so holding the button at an edge extends the selection by the
    // character just uncovered.
    CurPos = MousePos(local);
    SelStart = std::min(anchor, CurPos);
    SelEnd = std::max(anchor, CurPos);
    DrawView();
  } while (MouseEvent(event, evMouseMove | evMouseAuto));
}

void TInputLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  // Tested after the base call, so a selection change made there already counts for this event.
  if (!GetState(sfSelected)) return;
  if (event.What == evMouseDown) {
    TrackMouse(event);
    ClearEvent(event);
  } else if (event.What == evKeyDown && EditKey(event)) {
    KeepCursorVisible();
    DrawView();
    ClearEvent(event);
  }
}

}  // namespace tv
