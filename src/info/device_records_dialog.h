#pragma once
// The device-record dialog: the user picks one of the four records the
// regulator keeps, the link fetches it, and the list shows it. The first
// record is asked for as the dialog opens; the dialog never waits for an
// answer, so the user may go on choosing, scrolling or leave meanwhile.

#include <cstdint>

#include "tv/controls/dialog.h"

// The dialog inside the desktop's frame, not yet run. The list writes the
// selector it asks for into recordRequest.
tv::TDialog* NewDeviceRecordsDialog(uint8_t& recordRequest);

// Runs the dialog modally with F7 switched off meanwhile and frees it. The
// caller recomputes the command states afterwards.
void RunDeviceRecordsDialog(uint8_t& recordRequest);
