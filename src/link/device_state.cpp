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

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Long(const uint8_t* p) { return Word(p) | static_cast<uint32_t>(Word(p + 2)) << 16; }

}  // namespace

TDeviceConfig ConfigFromBytes(const uint8_t* payload) {
  TDeviceConfig c{};
  std::memcpy(c.Unused1, payload, sizeof c.Unused1);
  c.ConfigTime = Long(payload + 8);
  c.ResetTime = Long(payload + 12);
  c.Unused2 = payload[16];
  c.StageCount = payload[17];
  c.ApplianceCount = payload[18];
  c.ChannelFlags = payload[19];
  c.RegulatedPower[VT] = Word(payload + 20);
  c.RegulatedPower[NT] = Word(payload + 22);
  return c;
}

TDeviceLive LiveFromBytes(const uint8_t* payload) {
  TDeviceLive l{};
  l.ReloadConfig = payload[0];
  l.DeviceClock = Long(payload + 1);
  l.PeriodSeconds = Word(payload + 5);
  l.BigDigitsPower = Word(payload + 7);
  l.AveragePower = Word(payload + 9);
  l.Stage = payload[11];
  l.Tariff = payload[12];
  l.MaxPower[VT] = Word(payload + 13);
  l.MaxPower[NT] = Word(payload + 15);
  l.MaxTime[VT] = Long(payload + 17);
  l.MaxTime[NT] = Long(payload + 21);
  l.CurrentMonthIndex = Word(payload + 25);
  l.PreviousMonthIndex = Word(payload + 27);
  l.CurrentMonthRecords = Word(payload + 29);
  l.PreviousMonthRecords = Word(payload + 31);
  l.PreviousMonthFirst = Word(payload + 33);
  return l;
}
