#pragma once
// The evaluation: the selection dialog and the month view in turn until the
// user leaves. The month shown is held in the cache while its view is open,
// so that the link may go on appending to it; polling goes on meanwhile.

#include <cstdint>
#include <functional>
#include <string>

#include "store/month_types.h"

class TStation;
class TMonthData;

// The selection dialog's data record, in the order of its controls.
struct EvalChoice {
  uint16_t Year = 0;
  uint16_t MonthNo = 0;   // 0 when the year offers no month
  uint16_t Channels = 0;  // bit 0 channel 1, bit 1 channel 2, bit 2 their difference
};

inline constexpr uint16_t kDifferenceChannel = 0x0004;

// Runs until the user leaves; in offline mode the program then ends.
// commandsChanged recomputes the command states once the evaluation is over.
void RunEvaluation(TStation& station, const std::function<void()>& commandsChanged,
                   std::string& portFailure);

// The channels the month view shows for the choice: the difference of kW and
// kVAr means nothing, so it is dropped when either channel is reactive.
uint16_t ShownChannels(const TMonthData& data, uint16_t channels);
