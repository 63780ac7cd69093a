#pragma once
// The station's permanent screen: the regulator's live values around the
// power in big figures, and the day list of the active month with its two
// day buttons. The window holds no logic: its views follow the broadcasts.

#include "tv/controls/dialog.h"
#include "tv/core/geometry.h"

class TMonthCache;

// The live id that carries the day list's caption.
inline constexpr uint16_t kListCaptionId = 11;

// A new main window on bounds, every control in place with its first text,
// its day list reading the months of months; the caller inserts it.
tv::TDialog* NewMainWindow(const tv::TRect& bounds, const TMonthCache& months);
