// A small program on the toolkit for the end-to-end tests and measurements:
// a status line and one dialog with a control of each kind. On exit it
// writes what the controls hold to the file named on its command line, so a
// test can check what keyboard and mouse did.
//
//   tvdemo RESULT_FILE
//
// Status keys: F2 switches a 5-character label between "Alpha" and "Omega",
// F3 is disabled, F10 and Alt+X quit. SIGTERM, SIGHUP and SIGINT end it the
// orderly way (the result file says "result=signal N").

#include <cstdio>
#include <string>

#include "tv/controls/button.h"
#include "tv/controls/check_boxes.h"
#include "tv/controls/dialog.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "tv/controls/list_viewer.h"
#include "tv/controls/radio_buttons.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls/static_text.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/core/status_line.h"
#include "tv/terminal/terminal_backend.h"

using namespace tv;

namespace {

// main disables this command before any view exists; the F3 key and the Disabled button both carry
// it.
constexpr uint16_t cmNeverEnabled = 150;
constexpr uint16_t cmPush = 151;
constexpr uint16_t cmSwitchLabel = 152;
// Posted by TDemoApp::Idle for a signal; no key or button sends it.
constexpr uint16_t cmTerminated = 153;

class TItemList : public TListViewer {
 public:
  using TListViewer::TListViewer;
  // Items count from 0 and are shown from 1, padded to two digits: 0 gives "Item 01", 9 gives
  // "Item 10".
  std::string GetText(int item, int) override {
    std::string number = std::to_string(item + 1);
    return "Item " + std::string(number.size() < 2 ? 1 : 0, '0') + number;
  }
};

class TDemoDialog : public TDialog {
 public:
  TDemoDialog() : TDialog(TRect(4, 2, 76, 21), "Demo") {
    Insert(new TStaticText(TRect(2, 2, 34, 3), "Every control of the toolkit."));

    Line = new TInputLine(TRect(10, 4, 34, 5), 30);
    Insert(Line);
    Insert(new TLabel(TRect(2, 4, 9, 5), "~N~ame", Line));

    Checks = new TCheckBoxes(TRect(2, 6, 18, 9),
                             NewSItem("~B~old", NewSItem("~I~talic", NewSItem("~U~nderline", nullptr))));
    Insert(Checks);
    Radios = new TRadioButtons(TRect(20, 6, 34, 9),
                               NewSItem("~R~ed", NewSItem("~G~reen", NewSItem("~Y~ellow", nullptr))));
    Insert(Radios);

    auto* bar = new TScrollBar(TRect(67, 3, 68, 11));
    Insert(bar);
    List = new TItemList(TRect(38, 3, 67, 11), 2, nullptr, bar);
    List->SetRange(30);
    Insert(List);
    Insert(new TLabel(TRect(38, 2, 46, 3), "~L~ist", List));

    Insert(new TStaticText(TRect(2, 11, 9, 12), "Label:"));
    Switched = new TStaticText(TRect(9, 11, 14, 12), "Alpha");
    Insert(Switched);
    Pushes = new TStaticText(TRect(38, 12, 60, 13), "Pushed 0 times");
    Insert(Pushes);

    Insert(new TButton(TRect(2, 15, 12, 17), "~O~K", cmOK, bfDefault));
    Insert(new TButton(TRect(14, 15, 26, 17), "~C~ancel", cmCancel, bfNormal));
    Insert(new TButton(TRect(28, 15, 38, 17), "~P~ush", cmPush, bfNormal));
    Insert(new TButton(TRect(40, 15, 54, 17), "~D~isabled", cmNeverEnabled, bfNormal));
    Line->Select();
  }

  // The base class sees the event first; the commands below are handled only if it is still an
  // evCommand afterwards. ClearEvent marks a handled one as used up, so no other view acts on it.
  void HandleEvent(TEvent& event) override {
    TDialog::HandleEvent(event);
    if (event.What != evCommand) return;
    switch (event.Message.Command) {
      case cmPush: {
        ++PushCount;
        Pushes->SetText("Pushed " + std::to_string(PushCount) + " times");
        ClearEvent(event);
        break;
      }
      case cmSwitchLabel:
        // The text itself is the state: the first F2 gives "Omega", the next "Alpha" again.
        Switched->SetText(Switched->GetText() == "Alpha" ? "Omega" : "Alpha");
        ClearEvent(event);
        break;
      case cmQuit:
      case cmTerminated:
        // The command becomes the return value of ExecView in main, which ResultName turns into
        // text.
        EndModal(event.Message.Command);
        ClearEvent(event);
        break;
      default:
        break;
    }
  }

  // main reads the controls through these pointers after the dialog has ended, so they are valid
  // only until it deletes the dialog.
  TInputLine* Line;
  TCheckBoxes* Checks;
  TRadioButtons* Radios;
  TItemList* List;
  TStaticText* Switched;
  TStaticText* Pushes;
  int PushCount = 0;
};

TStatusLine* DemoStatusLine(TRect r) {
  // B.Y is the edge just past the last row, so this leaves one row at the bottom: a B.Y of 25
  // gives an A.Y of 24.
  r.A.Y = r.B.Y - 1;
  return new TStatusLine(
      r, new TStatusDef(0, 0xFFFF,
                        new TStatusItem("~F2~ Label", kbF2, cmSwitchLabel,
                                        new TStatusItem("~F3~ Off", kbF3, cmNeverEnabled,
                                                        new TStatusItem("~F10~ Quit", kbF10, cmQuit,
                                                                        new TStatusItem("~Alt-X~ Exit",
                                                                                        AltKeyCode('X'),
                                                                                        cmQuit))))));
}

class TDemoApp : public TApplication {
 public:
  TDemoApp() : TApplication(&DemoStatusLine) {}

  // A termination signal ends the dialog like a command would, so the
  // program still writes its result and gives the terminal back in order.
  void Idle() override {
    TApplication::Idle();
    // Dialog is set only around ExecView, so no command is posted when nothing could take it. The
    // signal is not reset here, so each idle pass posts again until the dialog ends.
    if (TTerminalBackend::TerminationSignal() != 0 && Dialog != nullptr) {
      TEvent event;
      event.What = evCommand;
      event.Message.Command = cmTerminated;
      PutEvent(event);
    }
  }

  TDemoDialog* Dialog = nullptr;
};

std::string ResultName(uint16_t command) {
  switch (command) {
    case cmOK:
      return "ok";
    case cmCancel:
      return "cancel";
    case cmQuit:
      return "quit";
    // cmTerminated arrives here; SIGTERM, number 15 on Linux, gives "signal 15".
    default:
      return "signal " + std::to_string(TTerminalBackend::TerminationSignal());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvdemo RESULT_FILE\n");
    return 2;
  }
  TView::DisableCommand(cmNeverEnabled);
  // Lives outside the block so that it outlasts the application, which is destroyed before the
  // file is opened; a message from perror then goes to a terminal already given back.
  std::string result;
  {
    TDemoApp app;
    auto* dialog = new TDemoDialog();
    app.Dialog = dialog;
    uint16_t command = TProgram::DeskTop->ExecView(dialog);
    // Cleared before the delete below, so Idle cannot find a dialog that is gone.
    app.Dialog = nullptr;
    std::string checks = std::to_string(dialog->Checks->Value);
    // Everything is copied into the string while the dialog still exists. The list= value is the
    // index from 0, so "Item 05" gives list=4.
    result = "result=" + ResultName(command) + "\n" + "name=" + dialog->Line->Data + "\n" +
             "checks=" + checks + "\n" + "radio=" + std::to_string(dialog->Radios->Value) + "\n" +
             "list=" + std::to_string(dialog->List->Focused) + "\n" +
             "pushes=" + std::to_string(dialog->PushCount) + "\n" + "label=" + dialog->Switched->GetText() + "\n";
    delete dialog;
  }
  // Exit code 1 means the file could not be opened, 2 a wrong command line; a dialog ended by a
  // signal still leads to 0.
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(result.c_str(), out);
  std::fclose(out);
  return 0;
}
