#pragma once
// The feed as the command line asks for it: none without --mqtt.

#include <memory>
#include <string>

#include "feed/station_mqtt_feed.h"
#include "frame/command_line.h"

// nullptr without --mqtt, or with error set when the options cannot be used.
std::unique_ptr<TStationMqttFeed> MakeFeed(const TCommandLine& line, TMqttFeed::Log log,
                                           std::string& error);
