// The decoder half of TLink: a good answer in Frame becomes device state,
// month records and the choice of the next request.

#include <algorithm>
#include <optional>
#include <vector>

#include "link/link.h"
#include "protocol/answers.h"
#include "store/month_cache.h"

namespace {

bool IsMonth(uint16_t m) {
  return m != kNoMonth && m != kNoMonthAlt;
}

}  // namespace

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
  if (const std::optional<TDeviceConfig> config = ::DecodeConfig(Answer())) {
    ChannelFlags = config->ChannelFlags;
    Host.Configured(*config);
  }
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

// Steps 3 to 5 of a live answer: the previous month is held, padded with
// filler up to the first record the regulator still has, and asked for what
// it lacks. Returns through the request parameters and the record count.
void TLink::FollowPreviousMonth(const TDeviceLive& live) {
  if (live.PreviousMonthIndex != PreviousMonth) {
    if (PreviousMonthHeld) {
      Cache.ReleaseMonth(PreviousMonth);
      PreviousMonthHeld = false;
    }
    PreviousMonth = live.PreviousMonthIndex;
    if (IsMonth(PreviousMonth)) {
      Cache.AcquireMonth(PreviousMonth);
      PreviousMonthHeld = true;
    }
  }

  if (PreviousMonthHeld) {
    if (TMonthData* month = Cache.FindMonth(PreviousMonth)) {
      while (month->Count < live.PreviousMonthFirst && month->Append(kFillerRec)) {
      }
      PreviousMonthCount = month->Count;
    } else {
      PreviousMonthCount = 0xFFFF;
    }
  }

  // Records claimed for "no month" cannot be fetched: there is no month to ask
  // for and no file to keep them in.
  uint16_t need = static_cast<uint16_t>(live.PreviousMonthRecords + live.PreviousMonthFirst);
  if (IsMonth(PreviousMonth) && PreviousMonthCount < need && PreviousMonthCount < kMaxQuarterRecs) {
    if (!PreviousMonthHeld) {
      Cache.AcquireMonth(PreviousMonth);
      PreviousMonthHeld = true;
    }
    SetRequestParams(PreviousMonth, PreviousMonthCount);
    need = static_cast<uint16_t>(need - PreviousMonthCount);
  } else {
    need = 0;
    if (PreviousMonthHeld) {
      Cache.ReleaseMonth(PreviousMonth);
      PreviousMonthHeld = false;
    }
  }
  SetRecordCount(static_cast<uint8_t>(std::min<uint16_t>(need, kMaxRecordsPerRequest)));
}

// Steps 6 and 7: the current month stays held while the regulator reports it,
// and is completed once the previous month needs nothing more.
void TLink::FollowCurrentMonth(const TDeviceLive& live) {
  if (live.CurrentMonthIndex != CurrentMonth) {
    Cache.ReleaseMonth(CurrentMonth);
    CurrentMonth = live.CurrentMonthIndex;
    if (IsMonth(CurrentMonth)) Cache.AcquireMonth(CurrentMonth);
  }
  if (PreviousMonthHeld) return;
  TMonthData* month = Cache.FindMonth(CurrentMonth);
  if (month == nullptr) return;
  month->SetReactive(ChannelFlags & 0x03);
  uint16_t need = 0;
  if (month->Count < live.CurrentMonthRecords && month->Count < kMaxQuarterRecs) {
    SetRequestParams(CurrentMonth, month->Count);
    need = static_cast<uint16_t>(live.CurrentMonthRecords - month->Count);
  }
  SetRecordCount(static_cast<uint8_t>(std::min<uint16_t>(need, kMaxRecordsPerRequest)));
}

void TLink::DecodeLive() {
  const TDeviceLive live = ::DecodeLive(Answer()).value_or(TDeviceLive{});
  Host.LiveValues(live);
  FollowPreviousMonth(live);
  FollowCurrentMonth(live);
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
  Host.MonthUpdated(ActiveMonth());
  Host.StateChanged();
  Host.LiveDecoded();
}

void TLink::DecodeRecords() {
  const std::vector<TQuarterRec> records = ::DecodeRecords(Answer(), RequestParams[4]);
  uint16_t month = ActiveMonth();
  if (TMonthData* data = Cache.FindMonth(month)) {
    std::size_t appended = 0;
    while (appended < records.size() && data->Append(records[appended])) ++appended;
    if (appended > 0) {
      // On disk before the next request goes out: a crash from here on loses
      // none of the records this answer brought.
      Cache.SaveMonth(*data);
      Host.RecordsStored(*data, static_cast<uint16_t>(data->Count - appended + 1),
                         static_cast<uint16_t>(appended));
    }
    if (appended < records.size()) Host.MonthFull(month);
  }
  RequestKind = rqLive;
  Host.MonthUpdated(month);
  Host.StateChanged();
}

void TLink::DecodeDeviceRecord() {
  RequestKind = rqLive;
  const TDeviceRecord record = ::DecodeDeviceRecord(Answer(), RecordInFlight);
  RecordInFlight = kNoRecord;
  Host.DeviceRecordDecoded(record);
  Host.StateChanged();
}
