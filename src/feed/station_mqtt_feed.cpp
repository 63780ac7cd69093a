#include "feed/station_mqtt_feed.h"

#include "build_config.h"
#include "feed/feed_payloads.h"
#include "feed/station_backlog.h"
#include "station/station.h"
#include "wire/feed_topics.h"

TStationMqttFeed::TStationMqttFeed(const TFeedTarget& target, TMqttFeed::Log log)
    : log_(log), prefix_(target.Prefix), feed_(target, log) {
  feed_.OnUp = [this] {
    TellWaiting("feed: sending the ", " records of the month files that wait for the broker");
    SendWaiting();
  };
  feed_.OnDown = [this] {
    if (backlog_) backlog_->Rewind();
  };
  feed_.OnAcknowledged = [this](uint32_t key) {
    if (backlog_) backlog_->Acknowledged(key);
  };
}

void TStationMqttFeed::End() {
  if (ended_) return;
  ended_ = true;
  feed_.Stop();
  if (!backlog_) return;
  backlog_->Save();
  TellWaiting("feed: ",
              " records not acknowledged by the broker; they are sent after the next start");
}

void TStationMqttFeed::LiveDecoded(const TDeviceState& device, char linkStatus,
                                   const TRegulatorClockWatch& clock) {
  TLivePayload live =
      LivePayloadOf(device.DeviceConfig, device.DeviceLive, linkStatus, clock.Kind());
  live.ClockOffsetSeconds = clock.OffsetSeconds();
  feed_.PublishLive(LiveJson(live));
  if (started_ && (!model_ || *model_ != device.Identification.DeviceIdText)) {
    PublishDiscovery(device.Identification.DeviceIdText);
  }
  if (figures_ && figures_->Follow(device.DeviceLive.CurrentMonthIndex)) PublishFigures();
}

void TStationMqttFeed::RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) {
  if (!backlog_ || count == 0) return;
  backlog_->Stored(month.MonthIndex, static_cast<uint16_t>(first + count - 1));
  SendWaiting();
  if (figures_->Stored(month)) PublishFigures();
}

void TStationMqttFeed::Service(const TStation& station) {
  if (ended_) return;
  if (!started_) Start(station);
  feed_.Service();
  SendWaiting();
  if (backlog_) backlog_->SaveWhenDue();
}

void TStationMqttFeed::Start(const TStation& station) {
  started_ = true;
  if (station.HasPort()) {
    backlog_ = StationBacklog(station, log_);
    TellWaiting("feed: ", " records of the month files wait for the broker");
    figures_ = std::make_unique<TMonthFigures>(
        TDataDirectory{FullPath(station.Settings.Directory.Path)},
        [&station](MonthIndex month) { return station.Cache.FindMonth(month); }, log_);
  }
  feed_.Start();
}

void TStationMqttFeed::PublishDiscovery(const std::string& model) {
  model_ = model;
  for (const TFeedMessage& m : DiscoveryMessages(prefix_, {model, MDSTATION_VERSION}))
    feed_.PublishRetained(m.Topic, m.Payload, 1);
}

void TStationMqttFeed::PublishFigures() {
  // Like the live values, the latest figures are all that counts: QoS 0
  // keeps them out of the messages the broker has yet to acknowledge, where
  // one per record would crowd out the records.
  feed_.PublishRetained(StationTopic(prefix_, kMonthTopic), figures_->Json(), 0);
}

void TStationMqttFeed::SendWaiting() {
  if (!backlog_ || !feed_.Up()) return;
  std::vector<TFeedMailbox::TRecord> records;
  TFeedMailbox::TRecord record;
  while (backlog_->Next(record.Key, record.Json)) records.push_back(record);
  feed_.PublishRecords(records);
}

void TStationMqttFeed::TellWaiting(const std::string& before, const std::string& after) {
  const std::size_t waiting = backlog_ ? backlog_->Waiting() : 0;
  if (waiting > 0) log_(before + std::to_string(waiting) + after);
}
