#include "tv/controls/label.h"

#include <cctype>

#include "tv/core/group.h"
#include "tv/core/util.h"

namespace tv {

namespace {

// Normal text, highlighted text, normal shortcut, highlighted shortcut.
const char kLabelPalette[] = "\x07\x08\x09\x09";

}  // namespace

TLabel::TLabel(const TRect& bounds, std::string_view text, TView* link)
    : TStaticText(bounds, text), Link(link) {
  // Pre-process for Alt+letter, post-process for the plain letter.
  Options |= ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
}

TPalette* TLabel::GetPalette() const {
  static TPalette palette(kLabelPalette);
  return &palette;
}

void TLabel::Shutdown() {
  Link = nullptr;
}

void TLabel::Draw() {
  // The link may have taken the focus before this label was inserted.
  Light = Link != nullptr && Link->GetState(sfFocused);
  uint16_t colors = Light ? GetColor(0x0402) : GetColor(0x0301);
  TDrawBuffer b;
  b.MoveChar(0, ' ', static_cast<uint8_t>(colors), Size.X);
  // One blank before the caption, so it lines up with the text of the view below it.
  b.MoveCStr(1, GetText(), colors);
  WriteLine(0, 0, Size.X, 1, b);
}

void TLabel::FocusLink(TEvent& event) {
  if (Link != nullptr && (Link->Options & ofSelectable) && !Link->GetState(sfDisabled))
    Link->Focus();
  ClearEvent(event);
}

void TLabel::HandleEvent(TEvent& event) {
  TStaticText::HandleEvent(event);
  if (event.What == evMouseDown) {
    FocusLink(event);
  } else if (event.What == evKeyDown) {
    char key = HotKey(GetText());
    if (key == 0) return;
    bool alt = AltKeyCode(key) != kbNoKey && event.KeyDown.KeyCode == AltKeyCode(key);
    bool plain = Owner != nullptr && Owner->Phase == phPostProcess &&
                 std::toupper(static_cast<unsigned char>(event.KeyDown.CharCode())) ==
                     static_cast<unsigned char>(key);
    if (alt || plain) FocusLink(event);
  } else if (event.What == evBroadcast && Link != nullptr &&
             (event.Message.Command == cmReceivedFocus ||
              event.Message.Command == cmReleasedFocus)) {
    bool light = Link->GetState(sfFocused);
    if (light != Light) {
      Light = light;
      DrawView();
    }
  }
}

}  // namespace tv
