#pragma once
// The station's values on an MQTT broker: the live values after every live
// answer, every quarter-hour record of the month files and every event of
// the event files at least once, across restarts and crashes (see
// record_backlog.h and event_backlog.h), the month's figures
// after every record (see month_figures.h), and Home Assistant's discovery
// documents once the regulator has named itself.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "feed/event_backlog.h"
#include "feed/month_figures.h"
#include "feed/mqtt_feed.h"
#include "feed/record_backlog.h"
#include "station/station_feed.h"

class TStationMqttFeed : public TStationFeed {
 public:
  // The station's directory holds the month files and the feed's
  // acknowledgement file.
  TStationMqttFeed(const TFeedTarget& target, TMqttFeed::Log log);
  ~TStationMqttFeed() override { End(); }

  void LiveDecoded(const TDeviceState& device, char linkStatus,
                   const TRegulatorClockWatch& clock) override;
  void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) override;
  // The event is in its file by now: the file is read for it, not the event kept.
  void EventFound(const TEventEntry& event) override;
  // The first pass starts the feed: by then the station holds its
  // directory, and only a station on a port records, so only it keeps the
  // acknowledgements (an offline evaluator beside it must not).
  void Service(const TStation& station) override;
  int Descriptor() const override { return feed_.Descriptor(); }
  int MillisecondsUntilService() const override;
  bool Up() const override { return feed_.Up(); }
  // Ends the client, keeps what the broker acknowledged until then, and
  // says how many records and events are left for the next start.
  void End() override;

 private:
  void Start(const TStation& station);
  void SendWaiting();
  void LookForEvents();
  void PublishDiscovery(const std::string& model);
  void PublishFigures();
  void TellWaiting(const std::string& before, const std::string& after);
  void PublishSummaries(bool all);
  int MillisecondsUntilSummaries() const;
  void AnswerRequest(const std::string& payload);
  void PublishLacking(const TRecordBacklog::TResendAnswer& answer);

  using SteadyClock = std::chrono::steady_clock;

  TMqttFeed::Log log_;
  std::unique_ptr<TRecordBacklog> backlog_;
  std::unique_ptr<TEventBacklog> events_;
  std::unique_ptr<TMonthFigures> figures_;
  std::string prefix_;
  // The model the discovery documents named; none before the first live
  // answer, by which the regulator has named itself.
  std::optional<std::string> model_;
  TMqttFeed feed_;
  bool started_ = false;
  bool ended_ = false;
  SteadyClock::time_point lastSummaries_{};
};
