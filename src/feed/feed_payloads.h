#pragma once
// What the feed publishes, as text: the live values of one live-data answer,
// one quarter-hour record, and the Home Assistant discovery configs. Built
// from the decoded device state, never from what the screen shows.

#include <string>
#include <vector>

#include "protocol/device_values.h"
#include "store/month_data.h"
#include "store/record_instants.h"

struct TFeedMessage {
  std::string Topic;
  std::string Payload;
};

// The regulator's MonthStamp as ISO 8601 local time with its offset; "" for
// a stamp that names no day.
std::string StampIso(uint32_t stamp);

std::string LiveJson(const TDeviceConfig& config, const TDeviceLive& live, char linkChar);

// Record index of month as one JSON object, its end in local time; "" for a filler.
std::string RecordJson(const TMonthData& month, uint16_t index, const TRecordInstants& instants);

// Retained configs under homeassistant/ that make the station's sensors appear
// with no configuration, all reading prefix/live and available with prefix/status.
std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix);
