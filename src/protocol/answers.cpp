/*
 * Turns answer frames into values. Each decoder first has Length compare the claimed length with
 * the bytes present, then applies the limits of its own kind. The payload begins at frame offset
 * 2, after the length and the status, so a payload of n bytes needs a length of at least n + 1.
 * Configuration and live payloads go on to the field readers; the other kinds are unpacked here.
 */
#include "protocol/answers.h"

#include <algorithm>
#include <cstring>

#include "protocol/little_endian.h"
#include "text/format.h"

namespace {

// One status byte and six identification bytes, so a length of 7 means an empty text; 32 leaves
// room for 25 characters.
constexpr uint8_t kMinIdentLength = 7;
constexpr uint8_t kMaxIdentLength = 32;
constexpr int kRecordSize = 6;
// Length byte of a device record that holds at least the stamp.
constexpr uint8_t kStampLength = 5;

// The frame's length byte, when the frame holds as many bytes as it says.
std::optional<uint8_t> Length(std::span<const uint8_t> frame) {
  if (frame.empty() || frame.size() < frame[0] + 1u) return std::nullopt;
  return frame[0];
}

}  // namespace

std::optional<TIdentification> DecodeIdentification(std::span<const uint8_t> frame) {
  const std::optional<uint8_t> length = Length(frame);
  if (!length || *length < kMinIdentLength || *length > kMaxIdentLength) return std::nullopt;
  TIdentification id;
  std::copy_n(frame.data() + 2, kDeviceIdBytes, id.DeviceIdBytes);
  BytesToStr(frame.data() + 2 + kDeviceIdBytes, id.DeviceIdText,
             static_cast<uint8_t>(*length - kMinIdentLength));
  return id;
}

std::optional<TDeviceConfig> DecodeConfig(std::span<const uint8_t> frame) {
  const std::optional<uint8_t> length = Length(frame);
  if (!length || *length < 1 + kConfigPayload) return std::nullopt;
  return ConfigFromBytes(frame.data() + 2);
}

std::optional<TDeviceLive> DecodeLive(std::span<const uint8_t> frame) {
  const std::optional<uint8_t> length = Length(frame);
  if (!length || *length < 1 + kLivePayload) return std::nullopt;
  return LiveFromBytes(frame.data() + 2);
}

std::vector<TQuarterRec> DecodeRecords(std::span<const uint8_t> frame, uint8_t asked) {
  const std::optional<uint8_t> length = Length(frame);
  // The division drops a record cut short: length 20 leaves 19 payload bytes, which is 3 whole
  // records. Length 0 has no status byte and gives none.
  const int whole = length && *length >= 1 ? (*length - 1) / kRecordSize : 0;
  const int n = std::min<int>(whole, asked);
  std::vector<TQuarterRec> records;
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = frame.data() + 2 + kRecordSize * i;
    records.push_back(TQuarterRec{WordAt(p), WordAt(p + 2), WordAt(p + 4)});
  }
  return records;
}

// Selector is set even when the record is otherwise returned empty, so the caller can still tell
// which request it belongs to.
TDeviceRecord DecodeDeviceRecord(std::span<const uint8_t> frame, uint8_t selector) {
  TDeviceRecord record;
  record.Selector = selector;
  const std::optional<uint8_t> length = Length(frame);
  if (selector >= kDeviceRecordSelectors || !length || *length < kStampLength) return record;
  record.HasStamp = true;
  // Two bytes per entry after status and stamp: length 9 gives 2 entries, and 255 would give 125
  // but is held to 60.
  record.EntryCount =
      static_cast<uint8_t>(std::min((*length - kStampLength) / 2, kMaxDeviceRecordEntries));
  // Zero-filled to full size, so a short answer leaves the missing entries zero and the fixed-size
  // copy below never reads past the block.
  uint8_t block[kMaxDeviceRecordPayload] = {};
  std::copy_n(frame.data() + 2, std::min<int>(*length - 1, kMaxDeviceRecordPayload), block);
  record.Stamp = LongAt(block);
  std::memcpy(record.Entries, block + 4, sizeof record.Entries);
  return record;
}
