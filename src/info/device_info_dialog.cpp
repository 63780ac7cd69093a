/*
 * Lays out the regulator's data as fixed text rows in a modal dialog. The texts are formatted
 * while the dialog is built, so later changes to the device state do not show in the numbers and
 * stamps. The builder hands ownership to its caller; the runner frees the dialog itself.
 */
#include "info/device_info_dialog.h"

#include <string>

#include "info/raw_text.h"
#include "text/format.h"
#include "toolkit/command_state.h"
#include "toolkit/commands.h"
#include "tv/controls/button.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace {

constexpr int kTextLeft = 3;
constexpr int kTextRight = 39;
// The widest rows fill the 36 columns exactly: 27 for the label with its colon, 6 for the number
// and 3 for " kW". A longer label needs a wider row.
constexpr int kNumberWidth = 6;

tv::TRect TextRow(int row) {
  return tv::TRect(kTextLeft, row, kTextRight, row + 1);
}

std::string Number(uint16_t value) {
  return NumStr(value, kNumberWidth);
}

}  // namespace

tv::TDialog* NewDeviceInfoDialog(const TDeviceState& device) {
  const TDeviceConfig& config = device.DeviceConfig;
  auto* dialog = new tv::TDialog(tv::TRect(2, 2, 44, 21), "");
  dialog->Flags = tv::wfMove;
  // Without the centring flag the dialog keeps the corner given in its rectangle.
  dialog->Options &= static_cast<uint16_t>(~tv::ofCentered);

  dialog->Insert(new TRawText(TextRow(2), device.Identification.DeviceIdText));
  dialog->Insert(
      new tv::TStaticText(TextRow(4), "Reset             : " + StampText(config.ResetTime)));
  dialog->Insert(
      new tv::TStaticText(TextRow(6), "Konfiguracia      : " + StampText(config.ConfigTime)));
  dialog->Insert(
      new tv::TStaticText(TextRow(8), "Pocet regulacnych stupnov :" + Number(config.StageCount)));
  dialog->Insert(new tv::TStaticText(
      TextRow(10), "Pocet spotrebicov         :" + Number(config.ApplianceCount)));
  dialog->Insert(new tv::TStaticText(
      TextRow(12), "Regulovany vykon       VT :" + Number(config.RegulatedPower[VT]) + " kW"));
  dialog->Insert(new tv::TStaticText(
      TextRow(13), "                       NT :" + Number(config.RegulatedPower[NT]) + " kW"));

  // Centred and nothing else: not selectable, so Enter reaches it only as
  // the default button and the dialog has no focused control.
  auto* ok = new tv::TButton(tv::TRect(0, 15, 8, 17), "OK", tv::cmOK, tv::bfDefault);
  // Set before Insert, which does the centring: of the button's rectangle only the width and the
  // rows count, not the column 0.
  ok->Options = tv::ofCenterX;
  dialog->Insert(ok);
  return dialog;
}

void RunDeviceInfoDialog(const TDeviceState& device) {
  SetCommandState({cmInfo}, false);
  tv::TDialog* dialog = NewDeviceInfoDialog(device);
  // Without a desktop nothing is run and the dialog is just freed.
  if (tv::TProgram::DeskTop != nullptr) tv::TProgram::DeskTop->ExecView(dialog);
  delete dialog;
}
