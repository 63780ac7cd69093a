#pragma once
// The station's values on an MQTT broker: the live values after every live
// answer, and every quarter-hour record once it is stored.

#include <map>
#include <string>

#include "feed/mqtt_feed.h"
#include "frame/station_feed.h"
#include "report/quarter_clock.h"

class TStationMqttFeed : public TStationFeed {
 public:
  TStationMqttFeed(const TFeedTarget& target, TMqttFeed::Log log);

  void LiveDecoded() override;
  void RecordsStored(const TMonthData& month, uint16_t first, uint16_t count) override;
  void Service() override { feed_.Service(); }
  int Descriptor() const override { return feed_.Descriptor(); }
  int MillisecondsUntilService() const override { return feed_.MillisecondsUntilService(); }
  bool Up() const override { return feed_.Up(); }

 private:
  TMqttFeed feed_;
  // One clock per month, so that the repeated autumn hour is told apart
  // across answers as it is within one.
  std::map<MonthIndex, TQuarterClock> clocks_;
};
