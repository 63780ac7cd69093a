#pragma once
// The collector's MQTT session on libmosquitto: a fixed client id, a session
// the broker keeps (MQTT 5, clean start off, no expiry), QoS 1 on every
// station topic under the prefixes. libmosquitto acknowledges a message as
// it reads it, by queueing the PUBACK; this session runs libmosquitto's loop
// itself and writes to the broker only when the owner says that what it has
// read is committed, so a message is acknowledged only after its commit.
// What was read and not acknowledged when the collector dies comes again.

#include <mosquitto.h>

#include <functional>
#include <string>
#include <vector>

#include "feed/feed_target.h"

class TBrokerSession {
 public:
  using Message = std::function<void(const std::string& topic, const std::string& payload)>;
  using Write = std::function<void(const std::string&)>;

  TBrokerSession(TFeedTarget target, std::vector<std::string> prefixes, std::string clientId,
                 Message message, Write journal);
  ~TBrokerSession();
  TBrokerSession(const TBrokerSession&) = delete;
  TBrokerSession& operator=(const TBrokerSession&) = delete;

  // Connects when it is time to try (back-off after failures); true while connected.
  bool Ensure(int64_t nowMs);
  bool Up() const { return up_; }
  int Socket() const;
  // Reads what is there, up to about budget messages; false when the connection is lost.
  bool Read(std::size_t budget);
  // Whether the socket has more to read at once.
  bool Readable() const;
  // Sends what waits: acknowledgements, subscriptions, pings. Only when all
  // that was read is committed.
  void Flush();
  bool WantsWrite() const;
  // Ends the session the orderly way; the broker keeps it for the next start.
  void Disconnect();

 private:
  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                        const mosquitto_property*);
  void Down(const std::string& reason);
  bool Start();

  TFeedTarget target_;
  std::vector<std::string> prefixes_;
  std::string clientId_;
  Message message_;
  Write journal_;
  mosquitto* mosq_ = nullptr;
  bool up_ = false;
  bool connecting_ = false;
  bool everUp_ = false;
  bool outageLogged_ = false;
  int64_t nextTryMs_ = 0;
  int64_t backoffMs_ = 0;
  int64_t connectStartedMs_ = 0;
};
