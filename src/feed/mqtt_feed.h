#pragma once
// The live feed to an MQTT broker as the station's loop sees it: the client
// runs on a thread of its own (see mqtt_client.h), and the loop only leaves
// messages for it and takes its news when the mailbox's descriptor wakes it.
// Nothing here ever waits for the broker or the name server.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feed/feed_mailbox.h"
#include "wire/feed_target.h"

class TMqttFeed {
 public:
  using Log = std::function<void(const std::string&)>;

  TMqttFeed(const TFeedTarget& target, Log log);
  // Stops the client if Stop has not.
  ~TMqttFeed();
  TMqttFeed(const TMqttFeed&) = delete;
  TMqttFeed& operator=(const TMqttFeed&) = delete;

  // Starts the client on its thread; nothing reaches the broker before.
  void Start();
  // Takes the client's news: its journal lines, the broker coming and going
  // (OnUp, OnDown) and the records it acknowledged (OnAcknowledged).
  void Service();
  // Readable while the client has news; -1 when the feed could not start.
  int Descriptor() const { return box_->ToLoop; }
  bool Up() const { return up_; }

  // Retained: a subscriber that comes later gets the last values at once.
  void PublishLive(const std::string& json);
  // Retained; only the latest of a topic is kept while the broker is away,
  // and every topic is said again on each connection.
  void PublishRetained(const std::string& topic, const std::string& payload, int qos);
  // Each QoS 1 under its key; OnAcknowledged(key) once the broker has it.
  // Records given while the broker is away, or on the way when it goes, are
  // not kept: OnDown says that every record not acknowledged must come
  // again. The records of one call wake the client once.
  void PublishRecords(const std::vector<TFeedMailbox::TRecord>& records);

  // QoS 1, only while the broker is there: what is given while it is away is dropped.
  void PublishMessage(const TFeedMailbox::TMessage& message);

  // Says "offline" to the broker and ends the client, waiting 1.5 s at the
  // most (a thread stuck in a name lookup is left to end on its own); the
  // news that came meanwhile is taken as by Service.
  void Stop();

  std::function<void()> OnUp;
  std::function<void()> OnDown;
  std::function<void(uint32_t)> OnAcknowledged;
  // A message on the station's resend topic, as it came.
  std::function<void(const std::string&)> OnRequest;

 private:
  void Post(const std::function<void(TFeedMailbox&)>& put, bool wake = true);

  TFeedTarget target_;
  Log log_;
  std::shared_ptr<TFeedMailbox> box_;
  std::thread thread_;
  bool up_ = false;
};
