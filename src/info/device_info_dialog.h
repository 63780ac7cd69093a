#pragma once
// The Info dialog: the regulator's identification and configuration as the
// link last decoded them, read once when the dialog opens.

#include "protocol/device_values.h"
#include "tv/controls/dialog.h"

// The dialog with its seven lines and its OK button, not yet run.
tv::TDialog* NewDeviceInfoDialog(const TDeviceState& device);

// Runs the dialog modally on the desktop with F5 switched off meanwhile and
// frees it. The caller recomputes the command states afterwards, which
// switches F5 on again when the link allows it.
void RunDeviceInfoDialog(const TDeviceState& device);
