/*
 * Reads the configuration and live payloads at fixed byte offsets, so neither struct padding nor
 * the machine's byte order affects the result. Neither function checks a length; the caller must
 * have done so.
 */
#include "protocol/device_values.h"

#include <cstring>

#include "protocol/little_endian.h"

TDeviceConfig ConfigFromBytes(const uint8_t* payload) {
  TDeviceConfig c{};
  std::memcpy(c.Unused1, payload, sizeof c.Unused1);
  c.ConfigTime = LongAt(payload + 8);
  c.ResetTime = LongAt(payload + 12);
  c.Unused2 = payload[16];
  c.StageCount = payload[17];
  c.ApplianceCount = payload[18];
  c.ChannelFlags = payload[19];
  // In both payloads the high tariff's value comes before the low tariff's.
  c.RegulatedPower[VT] = WordAt(payload + 20);
  c.RegulatedPower[NT] = WordAt(payload + 22);
  return c;
}

TDeviceLive LiveFromBytes(const uint8_t* payload) {
  TDeviceLive l{};
  l.ReloadConfig = payload[0];
  // The single byte before it puts this long at an odd offset, which is fine because LongAt
  // assembles it from separate bytes.
  l.DeviceClock = LongAt(payload + 1);
  l.PeriodSeconds = WordAt(payload + 5);
  l.BigDigitsPower = WordAt(payload + 7);
  l.AveragePower = WordAt(payload + 9);
  l.Stage = payload[11];
  l.Tariff = payload[12];
  l.MaxPower[VT] = WordAt(payload + 13);
  l.MaxPower[NT] = WordAt(payload + 15);
  l.MaxTime[VT] = LongAt(payload + 17);
  l.MaxTime[NT] = LongAt(payload + 21);
  l.CurrentMonthIndex = WordAt(payload + 25);
  l.PreviousMonthIndex = WordAt(payload + 27);
  l.CurrentMonthRecords = WordAt(payload + 29);
  l.PreviousMonthRecords = WordAt(payload + 31);
  // Bytes 33 and 34, the last of the 35 in kLivePayload.
  l.PreviousMonthFirst = WordAt(payload + 33);
  return l;
}
