#include "feed/station_mqtt_feed.h"

#include "feed/feed_payloads.h"
#include "link/settings.h"
#include "store/month_data.h"

TStationMqttFeed::TStationMqttFeed(const TFeedTarget& target, TMqttFeed::Log log)
    : feed_(target, std::move(log)) {}

void TStationMqttFeed::LiveDecoded() {
  feed_.PublishLive(LiveJson(DeviceConfig, DeviceLive, LinkStatusChar));
}

void TStationMqttFeed::RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) {
  TQuarterClock& clock = clocks_.try_emplace(month.MonthIndex, month.MonthIndex).first->second;
  for (uint16_t i = first; i < first + count; ++i) {
    const std::string json = RecordJson(month, i, clock);
    if (!json.empty()) feed_.PublishRecord(json);
  }
}
