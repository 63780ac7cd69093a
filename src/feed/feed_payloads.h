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

// Retained configs under homeassistant/ that make the station's sensors appear
// with no configuration, all reading prefix/live and available with prefix/status.
std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix);
