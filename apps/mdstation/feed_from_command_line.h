#pragma once
// The feed as the station's command line asks for it.

#include <memory>
#include <string>

#include "feed/feed_setup.h"
#include "mdstation/command_line.h"

std::unique_ptr<TStationMqttFeed> MakeFeed(const TCommandLine& line, TMqttFeed::Log log,
                                           std::string& error, std::string& warning);
