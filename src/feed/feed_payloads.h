#pragma once
// What the feed publishes, from the decoded device state, never from what
// the screen shows: the values its payloads are written from (wire/), and
// the Home Assistant discovery configs.

#include <optional>
#include <string>
#include <vector>

#include "protocol/device_values.h"
#include "store/month_data.h"
#include "store/record_instants.h"
#include "wire/feed_payloads.h"

struct TFeedMessage {
  std::string Topic;
  std::string Payload;
};

// The regulator's clock and maxima read as a clock of kind.
TLivePayload LivePayloadOf(const TDeviceConfig& config, const TDeviceLive& live, char linkChar,
                           TClockKind kind = TClockKind::Unknown);

// Record index of month, its end as instants reads it; nothing for a filler
// or a record that cannot be placed.
std::optional<TRecordPayload> RecordPayloadOf(const TMonthData& month, uint16_t index,
                                              const TRecordInstants& instants);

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
