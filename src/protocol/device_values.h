#pragma once
// The regulator's values as its answers carry them. Everything is zero (the
// text empty) until the first answer of its kind.

#include <cstdint>
#include <span>
#include <string>

// Indexes of the tariff arrays.
inline constexpr int VT = 0;  // high tariff
inline constexpr int NT = 1;  // low tariff
// The letter before "T" that names each tariff on the screen.
inline constexpr char TariffLetters[2] = {'V', 'N'};

struct TDeviceConfig {
  uint8_t Unused1[8];
  uint32_t ConfigTime;  // MonthStamp
  uint32_t ResetTime;   // MonthStamp
  uint8_t Unused2;
  uint8_t StageCount;
  uint8_t ApplianceCount;
  // bit 0: channel 1 measures reactive power; bit 1: channel 2 does.
  uint8_t ChannelFlags;
  uint16_t RegulatedPower[2];  // kW, by tariff
};

struct TDeviceLive {
  uint8_t ReloadConfig;
  uint32_t DeviceClock;  // MonthStamp
  uint16_t PeriodSeconds;
  uint16_t BigDigitsPower;
  uint16_t AveragePower;
  uint8_t Stage;
  uint8_t Tariff;
  uint16_t MaxPower[2];  // 0xFFFF: none yet
  uint32_t MaxTime[2];   // MonthStamp
  uint16_t CurrentMonthIndex;
  uint16_t PreviousMonthIndex;
  uint16_t CurrentMonthRecords;
  uint16_t PreviousMonthRecords;
  uint16_t PreviousMonthFirst;
};

// Payload sizes of the identification bytes, configuration and live answers.
inline constexpr int kDeviceIdBytes = 6;
inline constexpr int kConfigPayload = 24;
inline constexpr int kLivePayload = 35;

// The identification answer: six bytes, then the regulator's text.
struct TIdentification {
  uint8_t DeviceIdBytes[kDeviceIdBytes] = {};
  std::string DeviceIdText;
};

// The regulator as the station last heard it.
struct TDeviceState {
  TIdentification Identification;
  TDeviceConfig DeviceConfig{};
  TDeviceLive DeviceLive{};
};

// The payloads are little-endian whatever the machine; these read them field
// by field. The payload holds at least kConfigPayload or kLivePayload bytes.
TDeviceConfig ConfigFromBytes(const uint8_t* payload);
TDeviceLive LiveFromBytes(const uint8_t* payload);
