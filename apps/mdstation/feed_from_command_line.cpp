/*
 * Packs the command line's three feed settings into a TFeedOptions and leaves the rest to the
 * other MakeFeed.
 */
#include "mdstation/feed_from_command_line.h"

#include <utility>

std::unique_ptr<TStationMqttFeed> MakeFeed(const TCommandLine& line, TMqttFeed::Log log,
                                           std::string& error, std::string& warning) {
  const TFeedOptions options{line.FeedUrl, line.FeedAuthFile, line.FeedCaFile};
  // TFeedOptions selects the other overload, so this is no recursion.
  return MakeFeed(options, std::move(log), error, warning);
}
