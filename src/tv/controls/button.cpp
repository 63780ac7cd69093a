/*
 * Draws a push button and turns clicks, keys and broadcasts into its command. HandleEvent sorts
 * the input and leads to Press, which broadcasts to the owner or queues a command event. The
 * default role moves by broadcast: an ordinary button that gains the focus sends cmGrabDefault, on
 * which the bfDefault button gives the role up, and cmReleaseDefault hands it back when the focus
 * leaves.
 */
#include "tv/controls/button.h"

#include <algorithm>
#include <cctype>

#include "tv/core/group.h"
#include "tv/core/heap_string.h"
#include "tv/core/util.h"

namespace tv {

namespace {

// Text: normal, default, selected, disabled; shortcut: normal, default,
// selected; then the shadow.
const char kButtonPalette[] = "\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F";

constexpr char kShadowTop = static_cast<char>(220);     // lower half block
constexpr char kShadowSide = static_cast<char>(219);    // full block
constexpr char kShadowBottom = static_cast<char>(223);  // upper half block

}  // namespace

TButton::TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TView(bounds),
      Title(NewStr(title)),
      Command(command),
      Flags(flags),
      AmDefault((flags & bfDefault) != 0) {
  // The post-process option matters to IsHotKey, which accepts a plain letter only in that phase;
  // the broadcast mask lets the button hear cmDefault and the default role changing hands.
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
  // Later changes of the command set arrive as cmCommandSetChanged.
  if (!CommandEnabled(command)) State |= sfDisabled;
}

TButton::~TButton() {
  DisposeStr(Title);
}

TPalette* TButton::GetPalette() const {
  // One palette object, made on the first call and shared by all buttons.
  static TPalette palette(kButtonPalette);
  return &palette;
}

void TButton::Draw() {
  DrawState(false);
}

// The face is one column narrower and one row shorter than the bounds; the
// shadow takes the last column and the bottom row. Pressed, the face moves
// one column to the right onto its shadow and the shadow goes away.
void TButton::DrawState(bool down) {
  // The low byte colours the title, the high byte its shortcut letter: 0x0703 means palette entry
  // 3 with entry 7. The order of the tests makes disabled win over selected, and selected over
  // default.
  uint16_t face;
  if (GetState(sfDisabled)) {
    face = GetColor(0x0404);
  } else if (GetState(sfActive) && GetState(sfSelected)) {
    face = GetColor(0x0703);
  } else if (GetState(sfActive) && AmDefault) {
    face = GetColor(0x0602);
  } else {
    face = GetColor(0x0501);
  }
  uint8_t faceAttr = static_cast<uint8_t>(face);
  uint8_t shadow = static_cast<uint8_t>(GetColor(8));
  int faceWidth = std::max(0, Size.X - 1);
  int faceRows = std::max(1, Size.Y - 1);
  int titleRow = (faceRows - 1) / 2;
  int shift = down ? 1 : 0;
  std::string title = GetTitle();
  int length = static_cast<int>(CStrLen(title));
  // The title "~O~K" on a button 10 wide has length 2 and a face of 9 columns, so it starts at
  // column (9 - 2) / 2 = 3.
  int titleX = (Flags & bfLeftJust) ? 1 : std::max(0, (faceWidth - length) / 2);

  TDrawBuffer b;
  for (int y = 0; y < faceRows; ++y) {
    b.MoveChar(0, ' ', shadow, Size.X);
    b.MoveChar(shift, ' ', faceAttr, faceWidth);
    if (y == titleRow && !title.empty()) b.MoveCStr(shift + titleX, title, face);
    if (!down && Size.X > 0) {
      // The half block in the top row makes the shadow begin half a row below the face.
      b.MoveChar(Size.X - 1, y == 0 ? kShadowTop : kShadowSide, shadow, 1);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
  if (Size.Y >= 2) {
    b.MoveChar(0, ' ', shadow, Size.X);
    if (!down) b.MoveChar(1, kShadowBottom, shadow, Size.X - 1);
    WriteLine(0, Size.Y - 1, Size.X, 1, b);
  }
}

void TButton::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive | sfDisabled)) DrawView();
  if (state & sfFocused) MakeDefault(enable);
}

void TButton::MakeDefault(bool enable) {
  // The bfDefault button never asks for the role; it follows the broadcasts of the others in
  // HandleEvent.
  if (Flags & bfDefault) return;
  message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  AmDefault = enable;
  DrawView();
}

void TButton::Press() {
  if (Flags & bfBroadcast) {
    message(Owner, evBroadcast, Command, this);
  } else {
    TEvent e;
    e.What = evCommand;
    e.Message.Command = Command;
    e.Message.InfoPtr = this;
    PutEvent(e);
  }
}

bool TButton::IsHotKey(const TEvent& event) const {
  char key = HotKey(GetTitle());
  uint16_t code = event.KeyDown.KeyCode;
  unsigned char typed = static_cast<unsigned char>(event.KeyDown.CharCode());
  if (key != 0) {
    if (AltKeyCode(key) != kbNoKey && code == AltKeyCode(key)) return true;
    // A plain letter counts only when the focused view did not want it.
    if (Owner != nullptr && Owner->Phase == phPostProcess &&
        std::toupper(typed) == static_cast<unsigned char>(key)) {
      return true;
    }
  }
  // Space needs no hot key in the title, but it does need the focus.
  return GetState(sfFocused) && typed == ' ';
}

// The button shows pressed while the mouse is on its face and fires when the
// button is released there.
void TButton::TrackClick(TEvent& event) {
  // Leaves out the shadow, yet keeps at least one cell.
  TRect face(0, 0, std::max(1, Size.X - 1), std::max(1, Size.Y - 1));
  bool down = false;
  bool shown = false;
  // The test comes before the wait, so the button shows pressed at once, even if the mouse never
  // moves.
  do {
    down = face.Contains(MakeLocal(event.Mouse.Where));
    if (down != shown) {
      DrawState(down);
      shown = down;
    }
  } while (MouseEvent(event, evMouseMove));
  if (shown) DrawState(false);
  // Holds the last position tested; dragging off the face before letting go cancels the click.
  if (down) Press();
}

void TButton::HandleEvent(TEvent& event) {
  // Swallowed before the base class sees it, so a disabled button does not react to the click in
  // any way.
  if (event.What == evMouseDown && GetState(sfDisabled)) {
    ClearEvent(event);
    return;
  }
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown:
      TrackClick(event);
      ClearEvent(event);
      break;
    case evKeyDown:
      if (!GetState(sfDisabled) && IsHotKey(event)) {
        Press();
        ClearEvent(event);
      }
      break;
    case evBroadcast:
      switch (event.Message.Command) {
        case cmDefault:
          // Only the current holder of the role answers Enter, which TDialog turns into this
          // broadcast.
          if (AmDefault && !GetState(sfDisabled)) {
            Press();
            ClearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          if (Flags & bfDefault) {
            AmDefault = event.Message.Command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged: {
          bool disabled = !CommandEnabled(Command);
          // SetState redraws, so it is called only when the availability of the command really
          // changed.
          if (disabled != GetState(sfDisabled)) SetState(sfDisabled, disabled);
          break;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace tv
