#pragma once
// The live values of one live-data answer as the texts the main window shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/device_values.h"

struct TLiveValue {
  uint16_t Id;
  std::string Text;
};

// Ids 1 to 10, in the order they are published: 1 to 7, 9, 8, 10.
std::array<TLiveValue, 10> LiveTexts(const TDeviceConfig& config, const TDeviceLive& live);

// From this many seconds on the regulator's period counter means nothing.
inline constexpr uint16_t kPeriodLimit = 1800;

// Average power as a percentage of the limit of the tariff in force; nothing
// when that limit is unknown or 0.
std::optional<uint32_t> PercentOfLimit(const TDeviceConfig& config, const TDeviceLive& live);

// Average power as a percentage of the limit of the tariff in force, in 4
// columns; "????" when that limit is unknown or 0.
std::string PercentText(const TDeviceConfig& config, const TDeviceLive& live);

// Stage in 3 columns, 11 blanks and "VT" or "NT"; '?' for a tariff the station does not know.
std::string StageText(const TDeviceLive& live);
