#pragma once
// The payload of a good answer decoded into what it means. Each decoder takes
// the answer frame (byte 0 the length L, then L bytes) and trusts none of it:
// a frame too short for its kind decodes to nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/device_values.h"
#include "store/month_types.h"

// The identification payload: six bytes, then the text; the regulator's
// frames carry at most 25 characters of it.
std::optional<TIdentification> DecodeIdentification(std::span<const uint8_t> frame);
std::optional<TDeviceConfig> DecodeConfig(std::span<const uint8_t> frame);
std::optional<TDeviceLive> DecodeLive(std::span<const uint8_t> frame);

// The answer may claim more records than its frame holds whole or than we
// asked for; only those are taken.
std::vector<TQuarterRec> DecodeRecords(std::span<const uint8_t> frame, uint8_t asked);

// A device record: the stamp of its quarter hours, then per quarter hour its
// consumption in percent and its stage.
inline constexpr uint8_t kDeviceRecordSelectors = 4;
// The most payload bytes of a device record that mean anything: the stamp
// and sixty entries; the regulator may send more.
inline constexpr int kMaxDeviceRecordPayload = 124;
inline constexpr int kMaxDeviceRecordEntries = (kMaxDeviceRecordPayload - 4) / 2;

struct TDeviceRecord {
  // Which record was asked for (the request's selector).
  uint8_t Selector = 0;
  // False for an answer too short for a stamp, or for no record that can be
  // asked for: the rest is then empty.
  bool HasStamp = false;
  uint32_t Stamp = 0;
  uint8_t EntryCount = 0;
  uint8_t Entries[kMaxDeviceRecordEntries][2] = {};
};

TDeviceRecord DecodeDeviceRecord(std::span<const uint8_t> frame, uint8_t selector);
