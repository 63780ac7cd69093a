/*
 * Lays out the device-record dialog and runs it modally until the user closes it. The radio
 * buttons and scroll bar are created before the list because the list is handed both. From then on
 * the list does the work: on cmShowRecord it copies the chosen button's number into recordRequest,
 * and the answer reaches it later as a broadcast.
 */
#include "info/device_records_dialog.h"

#include <string>
#include <vector>

#include "display/no_focus_button.h"
#include "info/record_list.h"
#include "toolkit/broadcast.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"
#include "tv/controls/label.h"
#include "tv/controls/radio_buttons.h"
#include "tv/controls/scroll_bar.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace {

// The tariff indexes TariffLetters unchecked, so pass only VT or NT. The tildes mark the shortcut
// letter.
std::string MaximumCaption(int tariff) {
  return std::string("Maximum ~") + TariffLetters[tariff] + "~T";
}

// Without a desktop an 80 by 24 screen is assumed, which shrinks by one cell on each side to (1,
// 1)-(79, 23).
tv::TRect DialogBounds() {
  tv::TRect r(0, 0, 80, 24);
  if (tv::TProgram::DeskTop != nullptr) r = tv::TProgram::DeskTop->GetExtent();
  r.Grow(-1, -1);
  return r;
}

}  // namespace

tv::TDialog* NewDeviceRecordsDialog(uint8_t& recordRequest) {
  auto* dialog = new tv::TDialog(DialogBounds(), "");
  dialog->Flags = 0;
  dialog->Options &= static_cast<uint16_t>(~tv::ofCentered);
  dialog->State &= static_cast<uint16_t>(~tv::sfShadow);

  // The order of the captions is part of the protocol with the link: a button's index, 0 to 3, is
  // sent as the record selector and also picks the row where the stamp appears.
  auto* intervals = new tv::TRadioButtons(
      tv::TRect(4, 3, 30, 7), std::vector<std::string>{"~A~ktualny", "~P~osledna 1/4 hodina",
                                                       MaximumCaption(VT), MaximumCaption(NT)});
  dialog->Insert(intervals);
  dialog->Insert(new tv::TLabel(tv::TRect(8, 2, 30, 3), "~I~nterval :", intervals));
  auto* scrollBar = new tv::TScrollBar(tv::TRect(73, 9, 74, 20));
  dialog->Insert(scrollBar);
  auto* list = new TRecordList(tv::TRect(4, 9, 72, 20), scrollBar, intervals, recordRequest);
  dialog->Insert(list);
  dialog->Insert(new tv::TLabel(
      tv::TRect(4, 8, 74, 9),
      "Cas     Odber   Reg.   Cas     Odber   Reg.   Cas     Odber   Reg.   ", list));
  dialog->Insert(
      new TNoFocusButton(tv::TRect(60, 3, 73, 5), "~Z~obrazit", cmShowRecord, tv::bfDefault));
  dialog->Insert(
      new TNoFocusButton(tv::TRect(60, 5, 73, 7), "~K~oniec", tv::cmCancel, tv::bfNormal));
  return dialog;
}

void RunDeviceRecordsDialog(uint8_t& recordRequest) {
  SetCommandState({cmRecords}, false);
  tv::TDialog* dialog = NewDeviceRecordsDialog(recordRequest);
  // Taken as soon as the dialog runs, so the first record is fetched without
  // a key press; dropped while an earlier request still waits, whose answer
  // the new list then shows.
  PostCommand(cmShowRecord);
  if (tv::TProgram::DeskTop != nullptr) tv::TProgram::DeskTop->ExecView(dialog);
  delete dialog;
}
