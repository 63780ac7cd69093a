/*
 * Adds dialog behaviour to a window: Esc becomes a cancel command, Enter a broadcast to the
 * default button, and four commands end a modal run. The window handles each event first, so a key
 * that a control has used and cleared does not get here.
 */
#include "tv/controls/dialog.h"

namespace tv {

namespace {
// The dialog's 32 roles are the application palette's entries 32..63.
TPalette MakeDialogPalette() {
  std::string entries;
  for (int i = 32; i <= 63; ++i) entries.push_back(static_cast<char>(i));
  return TPalette(entries);
}
TPalette DialogPalette = MakeDialogPalette();
}  // namespace

TDialog::TDialog(const TRect& bounds, std::string_view title) : TWindow(bounds, title, wnNoNumber) {
  GrowMode = 0;
  Flags = wfMove | wfClose;
  Palette = wpGrayWindow;
}

TPalette* TDialog::GetPalette() const { return &DialogPalette; }

void TDialog::HandleEvent(TEvent& event) {
  TWindow::HandleEvent(event);
  if (event.What == evKeyDown) {
    uint16_t key = event.KeyDown.KeyCode;
    if (key == kbEsc || key == kbEnter) {
      // Queued, not acted on here: the cancel command comes back through HandleEvent as an
      // evCommand.
      TEvent put;
      if (key == kbEsc) {
        put.What = evCommand;
        put.Message.Command = cmCancel;
      } else {
        // The default button presses itself when it hears this.
        put.What = evBroadcast;
        put.Message.Command = cmDefault;
      }
      PutEvent(put);
      ClearEvent(event);
    }
  } else if (event.What == evCommand) {
    switch (event.Message.Command) {
      case cmOK:
      case cmCancel:
      case cmYes:
      case cmNo:
        // When the dialog is not modal, the command stays uncleared for others to handle.
        if (State & sfModal) {
          EndModal(event.Message.Command);
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  }
}

bool TDialog::Valid(uint16_t command) {
  // Cancelling never needs the controls' consent.
  if (command == cmCancel) return true;
  return TGroup::Valid(command);
}

}  // namespace tv
