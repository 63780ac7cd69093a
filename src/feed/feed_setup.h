#pragma once
// The feed as its options ask for it: none without a broker URL (--mqtt).

#include <memory>
#include <string>

#include "feed/feed_options.h"
#include "feed/station_mqtt_feed.h"

// Whether every topic the feed publishes under prefix fits in MQTT; the
// longest are the discovery configs.
bool FeedTopicsFit(const std::string& prefix);

// nullptr without --mqtt, or with error set when the options cannot be used:
// every file they name is checked here, at start, before anything reads it.
// warning is the one line to give when the feed can be used but its login
// is not kept private, else empty.
std::unique_ptr<TStationMqttFeed> MakeFeed(const TFeedOptions& options, TMqttFeed::Log log,
                                           std::string& error, std::string& warning);
