// The decoder half of TLink: a good answer in Frame goes to the host, typed,
// and the link chooses the next request from it.

#include <algorithm>
#include <optional>
#include <vector>

#include "link/link.h"
#include "protocol/answers.h"

// RequestKind still names the request that Frame answers; the decoder chosen here then sets it to
// the next one.
void TLink::DecodeAnswer() {
  switch (RequestKind) {
    case rqIdentify:
      DecodeIdentification();
      break;
    case rqConfig:
      DecodeConfig();
      break;
    case rqLive:
      DecodeLive();
      break;
    case rqRecords:
      DecodeRecords();
      break;
    case rqDeviceRecord:
      DecodeDeviceRecord();
      break;
    default:
      break;
  }
}

void TLink::DecodeIdentification() {
  const std::optional<TIdentification> id = ::DecodeIdentification(Answer());
  // RequestKind stays rqIdentify here, so identification is asked for again.
  if (!id) return;
  host_.Identified(*id);
  RequestKind = rqConfig;
  host_.StateChanged();
}

// Polling moves on to live data even if the configuration could not be decoded; the host then
// keeps what it had.
void TLink::DecodeConfig() {
  if (const std::optional<TDeviceConfig> config = ::DecodeConfig(Answer()))
    host_.Configured(*config);
  RequestKind = rqLive;
  host_.StateChanged();
}

// Both words go out low byte first: first = 300 (0x012C) becomes 0x2C, 0x01. requestParams_ is the
// copy that lasts, since PrepareRequest builds each request from it.
void TLink::SetRequestParams(uint16_t month, uint16_t first) {
  const uint8_t params[4] = {static_cast<uint8_t>(month), static_cast<uint8_t>(month >> 8),
                             static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
  std::copy_n(params, 4, requestParams_);
  std::copy_n(params, 4, Frame + 3);
}

void TLink::SetRecordCount(uint8_t count) {
  requestParams_[4] = count;
  Frame[7] = count;
}

// An undecodable answer is handled as a default TDeviceLive. The next request is chosen by rising
// priority: live again, missing records, then a waiting device record or, above that, a
// configuration reload, during which the device record stays waiting.
void TLink::DecodeLive() {
  const TDeviceLive live = ::DecodeLive(Answer()).value_or(TDeviceLive{});
  const TRecordsWanted wanted = host_.LiveValues(live);
  if (wanted.Count > 0) SetRequestParams(wanted.Month, wanted.First);
  SetRecordCount(wanted.Count);
  if (requestParams_[4] > 0) RequestKind = rqRecords;

  if (live.ReloadConfig != 0) {
    RequestKind = rqConfig;
  } else if (RecordRequest != kNoRecord) {
    // Moving the selector out of RecordRequest frees that slot for a new choice while this one is
    // fetched. It replaces the low month byte in the parameters, so displaced records must be
    // named again by a later live answer.
    RecordInFlight = RecordRequest;
    RecordRequest = kNoRecord;
    requestParams_[0] = RecordInFlight;
    Frame[3] = RecordInFlight;
    RequestKind = rqDeviceRecord;
  }
  host_.MonthUpdated();
  host_.StateChanged();
  host_.LiveDecoded();
}

void TLink::DecodeRecords() {
  // The count sent with the request tells the decoder how many records to expect.
  host_.RecordsDecoded(::DecodeRecords(Answer(), requestParams_[4]));
  RequestKind = rqLive;
  host_.MonthUpdated();
  host_.StateChanged();
}

void TLink::DecodeDeviceRecord() {
  RequestKind = rqLive;
  const TDeviceRecord record = ::DecodeDeviceRecord(Answer(), RecordInFlight);
  // Cleared only after the decoder has used it, and before the host hears of the record.
  RecordInFlight = kNoRecord;
  host_.DeviceRecordDecoded(record);
  host_.StateChanged();
}
