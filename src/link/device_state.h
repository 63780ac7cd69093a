#pragma once
// The regulator as the station last heard it. The decoder is the only writer;
// the displays and dialogs read these.

#include <cstdint>
#include <string>

#include "protocol/device_values.h"

extern uint8_t DeviceIdBytes[kDeviceIdBytes];
extern std::string DeviceIdText;
extern TDeviceConfig DeviceConfig;
extern TDeviceLive DeviceLive;

// Back to the state before any answer.
void ClearDeviceState();
