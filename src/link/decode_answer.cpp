// The decoder half of TLink: a good answer in Frame goes to the host, typed,
// and the link chooses the next request from it.

#include <algorithm>
#include <optional>
#include <vector>

#include "link/link.h"
#include "protocol/answers.h"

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
  if (!id) return;
  Host.Identified(*id);
  RequestKind = rqConfig;
  Host.StateChanged();
}

void TLink::DecodeConfig() {
  if (const std::optional<TDeviceConfig> config = ::DecodeConfig(Answer()))
    Host.Configured(*config);
  RequestKind = rqLive;
  Host.StateChanged();
}

void TLink::SetRequestParams(uint16_t month, uint16_t first) {
  const uint8_t params[4] = {static_cast<uint8_t>(month), static_cast<uint8_t>(month >> 8),
                             static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
  std::copy_n(params, 4, RequestParams);
  std::copy_n(params, 4, Frame + 3);
}

void TLink::SetRecordCount(uint8_t count) {
  RequestParams[4] = count;
  Frame[7] = count;
}

void TLink::DecodeLive() {
  const TDeviceLive live = ::DecodeLive(Answer()).value_or(TDeviceLive{});
  const TRecordsWanted wanted = Host.LiveValues(live);
  if (wanted.Count > 0) SetRequestParams(wanted.Month, wanted.First);
  SetRecordCount(wanted.Count);
  if (RequestParams[4] > 0) RequestKind = rqRecords;

  if (live.ReloadConfig != 0) {
    RequestKind = rqConfig;
  } else if (RecordRequest != kNoRecord) {
    RecordInFlight = RecordRequest;
    RecordRequest = kNoRecord;
    RequestParams[0] = RecordInFlight;
    Frame[3] = RecordInFlight;
    RequestKind = rqDeviceRecord;
  }
  Host.MonthUpdated();
  Host.StateChanged();
  Host.LiveDecoded();
}

void TLink::DecodeRecords() {
  Host.RecordsDecoded(::DecodeRecords(Answer(), RequestParams[4]));
  RequestKind = rqLive;
  Host.MonthUpdated();
  Host.StateChanged();
}

void TLink::DecodeDeviceRecord() {
  RequestKind = rqLive;
  const TDeviceRecord record = ::DecodeDeviceRecord(Answer(), RecordInFlight);
  RecordInFlight = kNoRecord;
  Host.DeviceRecordDecoded(record);
  Host.StateChanged();
}
