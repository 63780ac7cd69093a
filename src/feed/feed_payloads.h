#pragma once
// What the feed publishes, from the decoded device state, never from what
// the screen shows: the values its payloads are written from (wire/), and
// the Home Assistant discovery configs.

#include <optional>
#include <string>
#include <vector>

#include "protocol/device_values.h"
#include "report/quarter_clock.h"
#include "store/month_data.h"
#include "wire/feed_payloads.h"

struct TFeedMessage {
  std::string Topic;
  std::string Payload;
};

TLivePayload LivePayloadOf(const TDeviceConfig& config, const TDeviceLive& live, char linkChar);

// Record index of month; nothing for a filler.
std::optional<TRecordPayload> RecordPayloadOf(const TMonthData& month, uint16_t index,
                                              TQuarterClock& clock);

// The station as Home Assistant's device registry shows it: the regulator's
// model as its identification names it ("" before it has answered), and
// this program's version.
struct TDiscoveredDevice {
  std::string Model;
  std::string SwVersion;
};

// Retained configs under homeassistant/ that make the station's sensors appear
// with no configuration, reading prefix/live and prefix/month and available
// while prefix/status says so.
std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix,
                                            const TDiscoveredDevice& device = {});
