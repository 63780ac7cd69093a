#include "feed/feed_setup.h"

std::unique_ptr<TStationMqttFeed> MakeFeed(const TCommandLine& line, TMqttFeed::Log log,
                                           std::string& error) {
  error.clear();
  if (line.FeedUrl.empty()) {
    if (!line.FeedAuthFile.empty() || !line.FeedCaFile.empty()) error = "--mqtt-auth and --mqtt-ca need --mqtt";
    return nullptr;
  }
  TFeedTarget target;
  if (!ParseFeedUrl(line.FeedUrl, target, error)) return nullptr;
  if (!line.FeedAuthFile.empty() && !ReadFeedAuth(line.FeedAuthFile, target, error)) return nullptr;
  if (!line.FeedCaFile.empty() && !target.Tls) {
    error = "--mqtt-ca belongs to an mqtts:// broker";
    return nullptr;
  }
  target.CaFile = line.FeedCaFile;
  return std::make_unique<TStationMqttFeed>(target, std::move(log));
}
