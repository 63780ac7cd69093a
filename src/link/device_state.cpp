/*
 * Keeps the device's latest values in globals and resets them together to empty or default values.
 */
#include "link/device_state.h"

#include <cstring>

uint8_t DeviceIdBytes[kDeviceIdBytes];
std::string DeviceIdText;
TDeviceConfig DeviceConfig;
TDeviceLive DeviceLive;

void ClearDeviceState() {
  std::memset(DeviceIdBytes, 0, sizeof DeviceIdBytes);
  DeviceIdText.clear();
  DeviceConfig = TDeviceConfig{};
  DeviceLive = TDeviceLive{};
}
