#pragma once
// One message from the broker as the collector sees it: a station's record
// or live values, a topic it leaves alone, or bad input with its kind and
// reason. The payloads are those the feed publishes (README "The MQTT
// feed"); anything else is refused whole, never stored in part.

#include <string>
#include <vector>

#include "collect/collected_values.h"

// The topic levels the feed publishes under a station's prefix.
inline constexpr const char* kRecordTopic = "record";
inline constexpr const char* kLiveTopic = "live";
inline constexpr const char* kStatusTopic = "status";

enum class TBadInputKind : uint8_t {
  WrongJson,      // not JSON, or not the fields the feed writes
  NotQuarterEnd,  // a record's time that ends no quarter hour
  OutOfRange,     // a value no regulator gives
  UnknownTopic,   // a topic under a prefix that names no station's record or live values
};
inline constexpr int kBadInputKinds = 4;

const char* BadInputName(TBadInputKind kind);

struct TCollectedMessage {
  enum class Kind { Record, Live, Ignored, Bad };
  Kind Type = Kind::Ignored;
  TCollectedRecord Record;
  TCollectedLive Live;
  TBadInputKind Bad = TBadInputKind::WrongJson;
  std::string Reason;
};

// The topic's station and what it carries; prefixes are those subscribed to.
TCollectedMessage ReadFeedMessage(const std::vector<std::string>& prefixes,
                                  const std::string& topic, const std::string& payload);

// The payload of a record topic; Kind::Bad with the reason otherwise.
TCollectedMessage ReadRecordPayload(const std::string& station, const std::string& payload);
TCollectedMessage ReadLivePayload(const std::string& station, const std::string& payload);
