/*
 * Decides from the options whether there is a feed, and makes it only after every check has
 * passed, so that the caller gets either a complete feed or none.
 */
#include "feed/feed_setup.h"

#include "feed/feed_payloads.h"
#include "feed/mosquitto_library.h"

bool FeedTopicsFit(const std::string& prefix) {
  // The topics depend on the prefix alone, so the default device is enough to measure them.
  for (const TFeedMessage& m : DiscoveryMessages(prefix)) {
    if (m.Topic.size() > kLongestTopic) return false;
  }
  return true;
}

std::unique_ptr<TStationMqttFeed> MakeFeed(const TFeedOptions& options, TMqttFeed::Log log,
                                           std::string& error, std::string& warning) {
  error.clear();
  warning.clear();
  if (options.Url.empty()) {
    if (!options.AuthFile.empty() || !options.CaFile.empty())
      error = "--mqtt-auth and --mqtt-ca need --mqtt";
    // A null result with an empty error means that no feed was asked for, which is no failure.
    return nullptr;
  }
  TFeedTarget target;
  if (!ParseFeedUrl(options.Url, FeedTopicsFit, target, error)) return nullptr;
  if (!options.CaFile.empty() && !target.Tls) {
    error = "--mqtt-ca belongs to an mqtts:// broker";
    return nullptr;
  }
  if (!options.CaFile.empty() && !CheckFeedFile(options.CaFile, "CA", error)) return nullptr;
  if (!options.AuthFile.empty() && !ReadFeedAuth(options.AuthFile, target, error, warning)) {
    return nullptr;
  }
  target.CaFile = options.CaFile;
  if (Mosquitto(error) == nullptr) return nullptr;
  return std::make_unique<TStationMqttFeed>(target, std::move(log));
}
