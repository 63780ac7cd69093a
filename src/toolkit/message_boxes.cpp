/*
 * Builds small modal dialogs: the lengths of the texts give the layout, the controls are inserted
 * and the dialog runs on the desktop until a command ends it. That command is the result, with 0
 * standing for a missing desktop. NewBox sets up each frame; RunBox runs and deletes it, except in
 * InputBox, which still needs its entry line after the run.
 */
#include "toolkit/message_boxes.h"

#include <algorithm>

#include "text/format.h"
#include "toolkit/box_layout.h"
#include "tv/controls/button.h"
#include "tv/controls/dialog.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/util.h"

namespace {

// Boxes can be moved out of the way but neither closed nor resized: the
// caller waits for an answer.
tv::TDialog* NewBox(const tv::TRect& bounds, bool centred) {
  auto* box = new tv::TDialog(bounds, "");
  box->Flags = tv::wfMove;
  // Set or cleared explicitly, so that a box that is not centred stays at the coordinates given in
  // bounds.
  if (centred)
    box->Options |= tv::ofCentered;
  else
    box->Options &= static_cast<uint16_t>(~tv::ofCentered);
  return box;
}

// Runs the box on the desktop and frees it; 0 when there is no desktop.
uint16_t RunBox(tv::TDialog* box) {
  uint16_t result = 0;
  if (tv::TProgram::DeskTop != nullptr) result = tv::TProgram::DeskTop->ExecView(box);
  delete box;
  return result;
}

int TextLength(const std::string& text) {
  return static_cast<int>(text.size());
}

}  // namespace

uint16_t QuestionBox(const std::string& text, const std::string& yesCaption,
                     const std::string& noCaption, uint8_t buttonWidth) {
  // Cut before measuring, so that the layout is made for exactly the text that is shown.
  const std::string shown = text.substr(0, kMaxText);
  const TQuestionBoxLayout layout = QuestionBoxLayout(TextLength(shown), buttonWidth);
  tv::TDialog* box = NewBox(layout.Box, true);
  box->Insert(new tv::TStaticText(layout.Text, shown));
  box->Insert(new tv::TButton(layout.No, noCaption, tv::cmNo, tv::bfNormal));
  box->Insert(new tv::TButton(layout.Yes, yesCaption, tv::cmYes, tv::bfDefault));
  return RunBox(box);
}

bool InputBox(const std::string& labelText, std::string& value, uint8_t inputWidth,
              const std::string& cancelCaption) {
  // Counted without the tildes that mark a hot key; 0 leaves the button out below.
  const int cancelLength = static_cast<int>(tv::CStrLen(cancelCaption));
  const TInputBoxLayout layout = InputBoxLayout(TextLength(labelText), inputWidth, cancelLength);
  tv::TDialog* box = NewBox(layout.Box, true);
  box->Insert(new tv::TButton(layout.Ok, "~O~K", tv::cmOK, tv::bfDefault));
  if (cancelLength > 0) {
    box->Insert(new tv::TButton(layout.Cancel, cancelCaption, tv::cmCancel, tv::bfNormal));
  }
  auto* entry = new tv::TInputLine(layout.Entry, static_cast<int>(kMaxText));
  entry->SetText(value);
  box->Insert(entry);
  // The label is linked to the entry line, which therefore has to be created first.
  box->Insert(new tv::TLabel(layout.Label, labelText, entry));

  uint16_t result = 0;
  if (tv::TProgram::DeskTop != nullptr) result = tv::TProgram::DeskTop->ExecView(box);
  const bool confirmed = result == tv::cmOK;
  // Copied out before the delete below, because the entry line is freed together with its box.
  if (confirmed) value = entry->Data;
  delete box;
  return confirmed;
}

void ErrorBox(uint8_t left, uint8_t top, const std::string& text) {
  const std::string shown = text.substr(0, kMaxText);
  const TErrorBoxLayout layout = ErrorBoxLayout(left, top, TextLength(shown));
  tv::TDialog* box = NewBox(layout.Box, false);
  box->Insert(new tv::TStaticText(layout.Text, shown));
  // Not selectable: the box has no focused control, and Enter still presses OK
  // because it is the default button.
  auto* ok = new tv::TButton(layout.Ok, "OK", tv::cmOK, tv::bfDefault);
  // Replaces every option the button's constructor set, not just ofSelectable.
  ok->Options = tv::ofCenterX;
  box->Insert(ok);
  RunBox(box);
}

void CentredErrorBox(uint8_t top, const std::string& text) {
  if (tv::TProgram::DeskTop == nullptr) return;
  // With 80 columns a text of 20 characters gives width 26 and left (80 - 26) / 2 = 27. A width of
  // 106 would give -13, which is raised to 0.
  const int width = TextLength(text.substr(0, kMaxText)) + 6;
  const int left = std::max(0, (tv::TProgram::DeskTop->Size.X - width) / 2);
  ErrorBox(static_cast<uint8_t>(left), top, text);
}
