#pragma once
// Where the running quarter hour is heading: the average so far for the
// time gone, the power now for the time left. It assumes the power now
// holds to the quarter hour's end (docs/event-log-format.md).

#include <optional>

#include "protocol/device_values.h"
#include "store/quarter_clock.h"

// kW, rounded down; nothing when the regulator gives no time into the
// quarter hour (PeriodSeconds of 900 or more).
std::optional<int> ProjectedPower(const TDeviceLive& live);
