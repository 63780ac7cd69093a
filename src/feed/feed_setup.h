#pragma once
// The feed as the command line asks for it: none without --mqtt.

#include <memory>
#include <string>

#include "feed/station_mqtt_feed.h"
#include "frame/command_line.h"

// nullptr without --mqtt, or with error set when the options cannot be used:
// every file they name is checked here, at start, before anything reads it.
// warning is the one line to give when the feed can be used but its login
// is not kept private, else empty.
std::unique_ptr<TStationMqttFeed> MakeFeed(const TCommandLine& line, TMqttFeed::Log log,
                                           std::string& error, std::string& warning);
